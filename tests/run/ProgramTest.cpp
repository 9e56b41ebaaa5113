// The program as a whole, in process: which of usage, version, status line
// and report a command line prints, and the status it returns.
#include "run/Program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/gdi/Prompts.h"
#include "run/ComparisonRun.h"
#include "run/Usage.h"

namespace malvedon {
namespace {

// Runs the program's entry function inside the test process and keeps its status and what it wrote
// to standard output. Each test passes a command line through RunWith and compares both, so the
// tests share the process and any setting a run leaves behind.
struct Printed {
  int status = 0;
  std::string output;
};

Printed RunWith(std::vector<std::string> args) {
  args.insert(args.begin(), "malvedon");
  // The pointers borrow from the strings in args, which must not change from here until the run is
  // over.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStdout();
  Printed p;
  p.status = RunProgram(static_cast<int>(argv.size()), argv.data());
  p.output = testing::internal::GetCapturedStdout();
  return p;
}

TEST(Program, PrintsWhatTheCommandLineAsksFor) {
  const test::TempDir dir;
  const std::string a = (dir.path / "a.bmp").string();
  test::WriteFile(a, test::Make24BitBmp(3, 3, [](int x, int y) { return test::Rgb{static_cast<std::uint8_t>(x), 0,
                                                                                 static_cast<std::uint8_t>(y)}; }));
  const std::string missing = (dir.path / "missing.bmp").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  // Help and version end with status 0, and "-s" adds that status as a last line. An image
  // compared with itself has no measure to give, and without "-s" nothing is printed.
  const std::vector<Case> cases = {
      {{}, 0, kUsageText},
      {{"-h", "-s"}, 0, std::string(kUsageText) + "0\n"},
      {{"--help", "--json"}, 0, std::string(kUsageText) + kHelpSummary},
      {{"--version", "-s"}, 0, std::string(kVersionText) + "0\n"},
      {{"-1:" + a, "-2:" + a}, kStatusNoMeasure, ""},
      {{"-1:" + a, "-2:" + missing, "-s"}, -210, "-210\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Printed p = RunWith(c.args);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.output, c.output);
  }
}

TEST(Program, NoPromptTurnsPromptsOffForTheRun) {
  RunWith({"--version", "--no-prompt"});
  EXPECT_FALSE(PromptsAllowed());
  // The setting outlives a run, so this second run must switch prompts back on by itself.
  RunWith({"--version"});
  EXPECT_TRUE(PromptsAllowed());
}

TEST(Program, JsonReportTakesThePlaceOfTheStatusLine) {
  const test::TempDir dir;
  const Printed p = RunWith({"-1:" + (dir.path / "x").string(), "-2:y", "-s", "--json"});
  EXPECT_EQ(p.status, -110);
  ASSERT_FALSE(p.output.empty());
  EXPECT_EQ(p.output.front(), '{');
  EXPECT_NE(p.output.find("\"status\": -110"), std::string::npos) << p.output;
  // The number also stands in the report, so the search is for a line holding nothing else.
  EXPECT_EQ(p.output.find("\n-110\n"), std::string::npos) << p.output;
}

}  // namespace
}  // namespace malvedon
