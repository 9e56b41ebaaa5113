// Runs the built executable in a temporary folder and checks its exit code,
// its standard output and the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestImages.h"
#include "run/Usage.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace malvedon {
namespace {

using test::BmpFields;
using test::Bytes;
using test::ExitCodeOf;
using test::MakeBmpBytes;
using test::Make24BitPixels;
using test::ReadFile;
using test::Rgb;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

constexpr int kSide = 9;  // 27 bytes of pixels and one padding byte per row

Rgb PictureA(int x, int y) {
  return {static_cast<std::uint8_t>(x * 20 + y * 3), static_cast<std::uint8_t>(y * 25),
          static_cast<std::uint8_t>(x * y * 7)};
}

// PictureA with a few changes, one of them in the last row and column.
Rgb PictureB(int x, int y) {
  Rgb c = PictureA(x, y);
  if (x == 4 && y == 4) c = {200, 10, 90};
  if (x == kSide - 1 && y == kSide - 1) c.red = static_cast<std::uint8_t>(c.red + 60);
  if (y == 2) c.blue = static_cast<std::uint8_t>(c.blue ^ 0x10);
  return c;
}

BmpFields Fields24(int width, int height, Rgb (*pixel)(int, int), bool topDown = false) {
  BmpFields f;
  f.width = width;
  f.height = topDown ? -height : height;
  f.pixels = Make24BitPixels(width, height, pixel, topDown);
  return f;
}

Bytes PictureFile(Rgb (*pixel)(int, int)) { return MakeBmpBytes(Fields24(kSide, kSide, pixel)); }

// Writes the images the run cases name into `dir`.
void WriteCaseFiles(const std::filesystem::path& dir) {
  WriteFile(dir / "a.bmp", PictureFile(PictureA));
  WriteFile(dir / "same.bmp", PictureFile(PictureA));
  WriteFile(dir / "b.bmp", PictureFile(PictureB));
  WriteFile(dir / "pic.old", PictureFile(PictureA));
  WriteFile(dir / ".bmp", PictureFile(PictureA));
  WriteFile(dir / "tall.bmp", MakeBmpBytes(Fields24(kSide, kSide + 1, PictureA)));
  WriteFile(dir / "wide.bmp", MakeBmpBytes(Fields24(kSide + 1, kSide, PictureA)));
  WriteFile(dir / "topdown.bmp", MakeBmpBytes(Fields24(kSide, kSide, PictureA, true)));

  BmpFields zeroWidth;
  zeroWidth.width = 0;
  zeroWidth.height = 2;
  WriteFile(dir / "zerowidth.bmp", MakeBmpBytes(zeroWidth));
  BmpFields zeroHeight;
  zeroHeight.width = 3;
  zeroHeight.height = 0;
  WriteFile(dir / "zeroheight.bmp", MakeBmpBytes(zeroHeight));
  BmpFields negativeWidth;
  negativeWidth.width = -3;
  negativeWidth.height = 2;
  negativeWidth.sizeImage = 24;
  negativeWidth.pixels = test::PatternBytes(24);
  WriteFile(dir / "negwidth.bmp", MakeBmpBytes(negativeWidth));

  // Depths that no conversion accepts.
  BmpFields deep;
  deep.width = kSide;
  deep.height = kSide;
  deep.bitCount = 64;
  deep.pixels = test::PatternBytes(static_cast<std::size_t>(DibRowBytes(64, kSide) * kSide));
  WriteFile(dir / "deep.bmp", MakeBmpBytes(deep));
  BmpFields twoBit = deep;
  twoBit.bitCount = 2;
  twoBit.clrUsed = 4;
  twoBit.table = test::PatternBytes(16);
  twoBit.pixels = test::PatternBytes(static_cast<std::size_t>(DibRowBytes(2, kSide) * kSide));
  WriteFile(dir / "twobit.bmp", MakeBmpBytes(twoBit));
}

struct RunOutcome {
  int status = INT_MIN;  // as printed by -s; INT_MIN when nothing readable was printed
  int exitCode = -1;
};

// Runs the tool with "-s" added and checks that the exit code is the printed
// status's low 8 bits.
RunOutcome RunWithStatus(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.push_back("-s");
  test::ToolResult result = RunTool(dir, args);
  // The tool always prints its status with -s; an emulator now and then
  // loses a whole run, which is tried once more.
  if (result.output.empty() && test::ToolIsEmulated()) result = RunTool(dir, args);
  RunOutcome run;
  run.exitCode = result.exitCode;
  std::size_t used = 0;
  try {
    run.status = std::stoi(result.output, &used);
  } catch (...) {
    ADD_FAILURE() << "no status printed: '" << result.output << "'";
    return run;
  }
  // A line feed alone on every system, so that every shell reads it alike.
  EXPECT_EQ(result.output.substr(used), "\n") << "output '" << result.output << "'";
  EXPECT_EQ(result.exitCode, ExitCodeOf(run.status)) << "status " << run.status;
  return run;
}

std::string Join(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

TEST(EndToEnd, PrintsUsageByteForByte) {
  const TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-h"}, {"-?"}, {"/?"}, {"/h"}, {"-1:a", "-2:b", "-h"}}) {
    const test::ToolResult result = RunTool(dir.path, args);
    EXPECT_EQ(result.exitCode, 0) << Join(args);
    EXPECT_EQ(result.output, test::ToolText(kUsageText)) << Join(args);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(EndToEnd, OnlyTheExactHelpWordsShowTheUsage) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  // With -s, a usage run prints its status 0 after the text.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h", "-s"}, {"-s", "/?"}, {"-1:a", "-2:b", "-h", "-s"}}) {
    const test::ToolResult result = RunTool(dir.path, args);
    EXPECT_EQ(result.exitCode, 0) << Join(args);
    EXPECT_EQ(result.output, test::ToolText(kUsageText) + "0\n") << Join(args);
  }
  // Anything else with the letter "h" or "?" is ignored: the run goes on.
  for (const char* arg : {"-hq", "-help", "/h:x", "-?:x"}) {
    EXPECT_EQ(RunWithStatus(dir.path, {"-1:a", arg, "-2:same", "-b:3"}).status, 210) << arg;
  }
}

TEST(EndToEnd, FailedSaveIsReportedOnStandardErrorAndKeepsTheStatus) {
  struct Case {
    std::string target;   // the -d value
    std::string message;  // what standard error says
  };
  const Case cases[] = {
      {"nofolder/out", "malvedon: difference image not written to 'nofolder/out.bmp': No such file or directory\n"},
      {"folder.d", "malvedon: difference image not written to 'folder.d': Is a directory\n"},
      {"out", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const TempDir dir;
    WriteCaseFiles(dir.path);
    std::filesystem::create_directory(dir.path / "folder.d");
    const test::ToolResult result = RunTool(dir.path, {"-1:a", "-2:same", "-b:3", "-d:" + c.target, "-s"});
    EXPECT_EQ(result.output, "210\n");
    EXPECT_EQ(result.exitCode, ExitCodeOf(210));
    EXPECT_EQ(result.error, test::ToolText(c.message));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "folder.d"));
  }
  // Windows errors without words of our own are given in the system's.
  if (test::ToolIsEmulated()) {
    const TempDir dir;
    WriteCaseFiles(dir.path);
    const test::ToolResult result = RunTool(dir.path, {"-1:a", "-2:same", "-b:3", "-d:\\\\nosuchserver\\share\\diff"});
    EXPECT_EQ(result.error.rfind("malvedon: difference image not written to '\\\\nosuchserver\\share\\diff.bmp': ", 0), 0u)
        << result.error;
    EXPECT_EQ(result.error.find("system error"), std::string::npos) << result.error;
    EXPECT_TRUE(result.error.ends_with(test::ToolText("\n"))) << "one line";
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1);
  }
}

// Messages stay one line whatever the names hold; a target that is one of
// the inputs is named; output a script waits for that cannot be written is
// said on standard error.
TEST(EndToEnd, MessagesAreOneLineAndSayWhatTheRunCouldNotDo) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  const test::ToolResult split = RunTool(dir.path, {"-1:a", "-2:same", "-b:3", "-d:no\nfolder/x", "-s"});
  EXPECT_EQ(split.output, "210\n");
  EXPECT_EQ(split.error,
            test::ToolText("malvedon: difference image not written to 'no\\nfolder/x.bmp': No such file or directory\n"));

  const test::ToolResult input = RunTool(dir.path, {"-1:a", "-2:b", "-b:3", "-d:b", "--verbose"});
  EXPECT_EQ(input.error,
            test::ToolText("malvedon: warning: the difference image 'b.bmp' is the second image: it is replaced "
                           "after it was read\n"));
  EXPECT_EQ(RunTool(dir.path, {"-1:a", "-2:b", "-b:3", "-d:b"}).error, "") << "quiet without --verbose";

#ifndef _WIN32
  // Standard output closed outright: the status line cannot be written.
  const std::string command = "cd " + dir.path.string() + " && " +
                              test::ToolCommand({"-1:a", "-2:same", "-b:3", "-s"}) + " >&- 2>closed.txt </dev/null";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ExitCodeOf(210));
  const Bytes said = ReadFile(dir.path / "closed.txt");
  EXPECT_NE(std::string(said.begin(), said.end()).find("malvedon: the status line could not be written to standard output"),
            std::string::npos)
      << std::string(said.begin(), said.end());
#endif
}

#ifndef _WIN32
TEST(EndToEnd, DifferenceFileTargetsKeepWhatTheyAre) {
  // Made by this process, read by either build: a link is followed, a file
  // of two names rewritten under both, permission bits kept, and a file the
  // user may not write left alone (the super-user may write any file, but
  // the Windows build keeps to the read-only attribute).
  const TempDir dir;
  WriteCaseFiles(dir.path);
  const RunOutcome reference = RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3", "-d:reference"});
  const Bytes expected = ReadFile(dir.path / "reference.bmp");
  ASSERT_FALSE(expected.empty());
  const Bytes old(100, 0x5A);
  std::filesystem::create_directory(dir.path / "real");
  WriteFile(dir.path / "real" / "target.bmp", old);
  std::filesystem::create_symlink("real/target.bmp", dir.path / "link.bmp");
  WriteFile(dir.path / "one.bmp", old);
  std::filesystem::create_hard_link(dir.path / "one.bmp", dir.path / "two.bmp");
  WriteFile(dir.path / "private.bmp", old);
  std::filesystem::permissions(dir.path / "private.bmp",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  WriteFile(dir.path / "locked.bmp", old);
  std::filesystem::permissions(dir.path / "locked.bmp", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
  for (const char* target : {"link", "one", "private"}) {
    SCOPED_TRACE(target);
    const test::ToolResult result = RunTool(dir.path, {"-1:a", "-2:b", "-b:3", std::string("-d:") + target});
    EXPECT_EQ(result.exitCode, ExitCodeOf(reference.status));
    EXPECT_EQ(result.error, "");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.bmp"));
  EXPECT_EQ(ReadFile(dir.path / "real" / "target.bmp"), expected);
  EXPECT_EQ(ReadFile(dir.path / "one.bmp"), expected);
  EXPECT_EQ(ReadFile(dir.path / "two.bmp"), expected);
  EXPECT_EQ(std::filesystem::hard_link_count(dir.path / "one.bmp"), 2u);
  EXPECT_EQ(ReadFile(dir.path / "private.bmp"), expected);
  EXPECT_EQ(std::filesystem::status(dir.path / "private.bmp").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (geteuid() != 0 || test::ToolIsEmulated()) {
    const test::ToolResult result = RunTool(dir.path, {"-1:a", "-2:b", "-b:3", "-d:locked"});
    EXPECT_EQ(result.exitCode, ExitCodeOf(reference.status));
    EXPECT_EQ(result.error,
              test::ToolText("malvedon: difference image not written to 'locked.bmp': Permission denied\n"));
    EXPECT_EQ(ReadFile(dir.path / "locked.bmp"), old);
  }
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.insert(entry.path().filename());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path / "real")) names.insert(entry.path().filename());
  for (const std::string& name : names) EXPECT_NE(name.rfind(".malvedon-", 0), 0u) << "temporary file left: " << name;
}

// Runs the tool in `dir` with its standard output a pipe whose reading end
// is already closed; yields its exit code, or -1 when a signal ended it.
int RunIntoClosedPipe(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return -2;
  close(fds[0]);
  const std::string command = "exec " + test::ToolCommand(args) + " </dev/null 2>/dev/null";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    dup2(fds[1], STDOUT_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  close(fds[1]);
  int raw = 0;
  if (child < 0 || waitpid(child, &raw, 0) != child) return -2;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(EndToEnd, ClosedStandardOutputKeepsTheStatus) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  EXPECT_EQ(RunIntoClosedPipe(dir.path, {"-1:a", "-2:same", "-b:3", "-s"}), ExitCodeOf(210));
  EXPECT_EQ(RunIntoClosedPipe(dir.path, {"-1:a", "-2:missing", "-s"}), ExitCodeOf(-210));
  EXPECT_EQ(RunIntoClosedPipe(dir.path, {}), 0);
}
#endif

// Names in four scripts (UTF-8 here, UTF-16 on Windows) each name exactly
// their own file when read, written and replaced, and come back unchanged in
// the report. A name the old code pages lack never falls back to a
// look-alike file.
TEST(EndToEnd, NamesInEveryScriptNameExactlyTheirOwnFile) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  const RunOutcome reference = RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3", "-d:reference"});
  const Bytes expected = ReadFile(dir.path / "reference.bmp");
  const Bytes pictureA = ReadFile(dir.path / "a.bmp");
  ASSERT_FALSE(expected.empty());

  // "ā" has the look-alike "a": reading a missing "ā.bmp" must not read
  // a.bmp, and writing it must not touch a.bmp.
  EXPECT_EQ(RunWithStatus(dir.path, {"-1:\u0101", "-2:b", "-b:3"}).status, -110);
  EXPECT_EQ(RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3", "-d:\u0101"}).status, reference.status);
  EXPECT_EQ(ReadFile(dir.path / "\u0101.bmp"), expected);
  EXPECT_EQ(ReadFile(dir.path / "a.bmp"), pictureA);

  for (const std::string name : {"\u0101", "\u0394\u03bf\u03ba\u03b9\u03bc\u03ae", "\u56fe\u50cf",
                                 "\U0001F600"}) {
    SCOPED_TRACE(name);
    WriteFile(dir.path / (name + ".bmp"), pictureA);
    WriteFile(dir.path / (name + "-old.bmp"), Bytes(100, 0x5A));
    EXPECT_EQ(RunWithStatus(dir.path, {"-1:" + name, "-2:b", "-b:3", "-d:" + name + "-old"}).status,
              reference.status);
    EXPECT_EQ(RunWithStatus(dir.path, {"-1:b", "-2:" + name, "-b:3", "-d:" + name + "-new"}).status,
              reference.status);
    EXPECT_EQ(ReadFile(dir.path / (name + "-old.bmp")), expected) << "replaced";
    EXPECT_EQ(ReadFile(dir.path / (name + "-new.bmp")), expected) << "made";
    const test::ToolResult json = RunTool(dir.path, {"-1:" + name, "-2:b", "-b:3", "--json"});
    EXPECT_NE(json.output.find("\"first\": {\"file\": \"" + name + ".bmp\""), std::string::npos) << json.output;
  }
  EXPECT_EQ(ReadFile(dir.path / "a.bmp"), pictureA);
}

// A path past the old 260-character limit, relative, as input and as target
// (made, then replaced).
TEST(EndToEnd, PathsPastTheOldLengthLimitReadAndWrite) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  const RunOutcome reference = RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3", "-d:reference"});
  const Bytes expected = ReadFile(dir.path / "reference.bmp");
  const std::string folder = std::string(120, 'd') + "/" + std::string(120, 'e');
  std::filesystem::create_directories(dir.path / folder);
  const std::string input = folder + "/" + std::string(60, 'i');
  const std::string target = folder + "/" + std::string(70, 'o');
  ASSERT_GE(input.size(), 300u);
  WriteFile(dir.path / (input + ".bmp"), ReadFile(dir.path / "a.bmp"));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(RunWithStatus(dir.path, {"-1:" + input, "-2:b", "-b:3", "-d:" + target}).status, reference.status);
    EXPECT_EQ(ReadFile(dir.path / (target + ".bmp")), expected) << "round " << round;
  }
}

#ifndef _WIN32
// A target given by a path near the system's limit (4,090 of its 4,096
// characters), beside which a temporary file's path would pass the limit:
// made, then replaced by a whole new file, and no temporary file left.
TEST(EndToEnd, TargetNearTheLongestPathIsReplacedWhole) {
  // The limit is the POSIX system's; the emulator cannot open files this
  // deep at all.
  if (test::ToolIsEmulated()) GTEST_SKIP() << "a limit of the POSIX build";
  const TempDir dir;
  WriteCaseFiles(dir.path);
  const RunOutcome reference = RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3", "-d:reference"});
  const Bytes expected = ReadFile(dir.path / "reference.bmp");
  const std::filesystem::path folder = test::MakeDeepFolder(dir.path, 4083);
  const std::string target = folder.string() + "out.bmp";
  ASSERT_EQ(target.size(), 4090u);
  ino_t made = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "made" : "replaced");
    EXPECT_EQ(RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3", "-d:" + target}).status, reference.status);
    EXPECT_EQ(ReadFile(target), expected);
    struct stat st = {};
    EXPECT_EQ(lstat(target.c_str(), &st), 0);
    if (round == 1) {
      EXPECT_NE(st.st_ino, made) << "a new file, not the old one rewritten";
    }
    made = st.st_ino;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"out.bmp"});
  }
}
#endif

// Colour masks that are not runs of bits: the run neither waits for anyone
// nor hides that the halftone palette stood in for the colours.
TEST(EndToEnd, HalftonePaletteIsReportedAndNeverStopsARun) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  BmpFields gaps;
  gaps.width = kSide;
  gaps.height = kSide;
  gaps.bitCount = 16;
  gaps.compression = BI_BITFIELDS;
  gaps.masks = {0x0F, 0x0F, 0, 0, 0xF0, 0, 0, 0, 0, 0xF0, 0, 0};  // red 0x0F0F has a gap
  gaps.pixels = test::PatternBytes(static_cast<std::size_t>(DibRowBytes(16, kSide) * kSide));
  WriteFile(dir.path / "gaps.bmp", MakeBmpBytes(gaps));
  BmpFields runs = gaps;  // 5-6-5: a palette of its own colours
  runs.masks = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  WriteFile(dir.path / "runs.bmp", MakeBmpBytes(runs));
  const std::string warning =
      "the first image 'gaps.bmp' was drawn with the halftone palette (its colour masks are not runs of bits)";
  const RunOutcome quiet = RunWithStatus(dir.path, {"-1:gaps", "-2:gaps", "-b:3", "--no-prompt"});
  EXPECT_EQ(quiet.status, 210);
  const test::ToolResult verbose = RunTool(dir.path, {"-1:gaps", "-2:a", "-b:3", "--no-prompt", "--verbose"});
  EXPECT_NE(verbose.error.find("malvedon: warning: " + warning), std::string::npos) << verbose.error;
  const test::ToolResult json = RunTool(dir.path, {"-1:gaps", "-2:a", "-b:3", "--json"});
  EXPECT_NE(json.output.find(warning), std::string::npos) << json.output;
  const test::ToolResult plain = RunTool(dir.path, {"-1:runs", "-2:a", "-b:3", "--json"});
  EXPECT_NE(plain.output.find("\"warnings\": []"), std::string::npos) << plain.output;
}

TEST(EndToEnd, HelpAndVersionDescribeTheTool) {
  const TempDir dir;
  const test::ToolResult help = RunTool(dir.path, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output, test::ToolText(std::string(kUsageText) + kHelpSummary));
  const test::ToolResult version = RunTool(dir.path, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output.rfind("malvedon 0.9 (drawing ", 0), 0u) << version.output;
  // Another build under test may draw otherwise than this one.
  if (!test::ToolIsEmulated()) {
    EXPECT_EQ(version.output, test::ToolText(kVersionText));
  }
}

// The raw text of `key`'s value in a --json report, up to the end of its line.
std::string JsonValue(const std::string& report, const std::string& key) {
  const std::string start = "  \"" + key + "\": ";  // a key of the outer object starts its line
  const std::size_t at = report.find(start);
  if (at == std::string::npos) return "(missing)";
  const std::size_t end = report.find('\n', at);
  if (end == std::string::npos) return "(unterminated)";
  std::string value(report.begin() + static_cast<std::ptrdiff_t>(at + start.size()),
                    report.begin() + static_cast<std::ptrdiff_t>(end));
  if (!value.empty() && value.back() == '\r') value.pop_back();
  if (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

TEST(EndToEnd, JsonReportDescribesTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> values;
  };
  const std::string image9 = R"j({"file": "a.bmp", "width": 9, "height": 9, "bits": 24, "compression": "BI_RGB", "header_size": 40})j";
  const Case cases[] = {
      {{"-1:a", "-2:same", "-b:3"},
       {{"status", "210"}, {"measure", "210"}, {"filter_width", "3"}, {"first", image9}, {"baseline", "210"},
        {"measure_without_border", "0"}, {"changed_pixels", "0"}, {"total_pixels", "81"},
        {"largest_difference", "0"}, {"difference_file", "null"}, {"error", "null"}, {"warnings", "[]"},
        {"verdict", "\"same\""}, {"tolerance", "0"}, {"changed_bounds", "null"}, {"changed_regions", "[]"},
        {"more_regions", "0"}, {"overlay_file", "null"}}},
      {{"-1:a", "-2:b", "-b:2", "-d:out", "-s", "x"},
       // Pixel (4, 4) differs by 108 + 90 + 22; row 2 and pixel (8, 8) a little.
       {{"status", "213"}, {"filter_width", "3"}, {"baseline", "210"}, {"measure_without_border", "21"},
        {"changed_pixels", "11"}, {"largest_difference", "220"},
        {"difference_file", R"j({"name": "out.bmp", "written": true, "error": null})j"},
        {"warnings", R"j(["argument 'x' ignored: options start with '-' or '/'", "filter width 2 is even: it filters with 3"])j"},
        {"verdict", "\"different\""}}},
      {{"-1:a", "-2:tall", "-b:3", "-d:out"},
       {{"status", "-306"}, {"measure", "null"}, {"baseline", "null"}, {"changed_pixels", "null"},
        {"second", R"j({"file": "tall.bmp", "width": 9, "height": 10, "bits": 24, "compression": "BI_RGB", "header_size": 40})j"},
        {"difference_file", R"j({"name": "out.bmp", "written": false, "error": "not written: the run failed before"})j"},
        {"error", R"j({"step": "difference", "reason": "the images differ in size (9 x 9 against 9 x 10)"})j"},
        {"verdict", "\"different\""}, {"changed_regions", "null"}}},
      {{"-1:a", "-2:missing"},
       {{"status", "-210"}, {"filter_width", "null"}, {"first", image9},
        {"second", R"j({"file": "missing.bmp", "width": null, "height": null, "bits": null, "compression": null, "header_size": null})j"},
        {"error", R"j({"step": "read second image", "reason": "not found"})j"},
        {"verdict", "\"error\""}, {"changed_bounds", "null"}, {"more_regions", "null"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    const TempDir dir;
    WriteCaseFiles(dir.path);
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const test::ToolResult result = RunTool(dir.path, args);
    EXPECT_EQ(result.exitCode, ExitCodeOf(std::stoi(c.values.at("status"))));
    ASSERT_GT(result.output.size(), 4u);
    EXPECT_EQ(result.output.front(), '{');
    EXPECT_TRUE(result.output.ends_with("}\n"));
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << "line feeds alone on every system";
    for (const auto& [key, value] : c.values) EXPECT_EQ(JsonValue(result.output, key), value) << key;
    EXPECT_EQ(result.error, "");
  }
}

// --check's exit status: 0 same within the tolerance, 1 different (sizes
// too), 2 undecided; -s still prints the full status.
#ifndef _WIN32
// A file held by another program, started beside the tool: the program of
// the Windows build (hold_file) that keeps a file open or mapped until its
// standard input ends.
class HeldFile {
 public:
  // Holds `name` in `dir` as `how` ("open" or "map") says; held() tells
  // whether the program got hold of it.
  HeldFile(const std::filesystem::path& dir, const std::string& how, const std::string& name) {
    const char* tool = std::getenv("MALVEDON_TOOL_COMMAND");
    const std::string command = tool != nullptr ? tool : "";
    const std::string suffix = "malvedon.exe";
    if (!command.ends_with(suffix)) return;
    const std::string run = "cd '" + dir.string() + "' && exec " + command.substr(0, command.size() - suffix.size()) +
                            "hold_file.exe " + how + " '" + name + "'";
    int input[2];
    int output[2];
    if (pipe(input) != 0) return;
    if (pipe(output) != 0) {
      close(input[0]);
      close(input[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      close(input[0]);
      close(input[1]);
      close(output[0]);
      close(output[1]);
      execl("/bin/sh", "sh", "-c", run.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    std::string line;
    char c = 0;
    while (line.size() < 16 && read(output[0], &c, 1) == 1 && c != '\n') line += c;
    close(output[0]);
    held_ = line.rfind("ready", 0) == 0;
  }
  ~HeldFile() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool held_ = false;
};

// A difference file another program holds open (so that it may not be
// written) or mapped (so that its length may not change), which therefore
// can be neither replaced nor written whole, is left as it was, and the
// message says why in words.
TEST(EndToEnd, FileHeldByAnotherProgramIsLeftAsItWas) {
  if (!test::ToolIsEmulated()) GTEST_SKIP() << "files are held this way only on Windows";
  const TempDir dir;
  WriteCaseFiles(dir.path);
  // Longer than the difference image, so that writing it in place would
  // have to cut the file short.
  const Bytes old = test::PatternBytes(300000, 1);
  for (const char* how : {"open", "map"}) {
    SCOPED_TRACE(how);
    WriteFile(dir.path / "held.bmp", old);
    const HeldFile held(dir.path, how, "held.bmp");
    ASSERT_TRUE(held.held()) << "hold_file.exe is not beside the tool, or cannot hold the file";
    const test::ToolResult result = RunTool(dir.path, {"-1:a", "-2:b", "-b:3", "-d:held", "--json"});
    EXPECT_EQ(result.error, test::ToolText("malvedon: difference image not written to 'held.bmp': the file is open "
                                           "in another program\n"));
    EXPECT_EQ(JsonValue(result.output, "difference_file"),
              R"j({"name": "held.bmp", "written": false, "error": "the file is open in another program"})j");
    EXPECT_EQ(ReadFile(dir.path / "held.bmp"), old);
  }
}
#endif

TEST(EndToEnd, CheckAnswersSameDifferentOrUndecided) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  // PictureA with one level more blue in a few pixels: noise.
  WriteFile(dir.path / "noise.bmp", PictureFile([](int x, int y) {
              Rgb c = PictureA(x, y);
              if ((x + y) % 4 == 0) c.blue = static_cast<std::uint8_t>(c.blue ^ 1);
              return c;
            }));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"-1:a", "-2:same", "-b:5", "--check"}, 0},
      {{"-1:a", "-2:b", "-b:5", "--check"}, 1},
      {{"-1:a", "-2:noise", "-b:5", "--check"}, 0},  // smoothed away
      {{"-1:a", "-2:noise", "--check"}, 1},          // without a filter every level counts
      {{"-1:a", "-2:noise", "--check=1"}, 0},
      {{"-1:a", "-2:b", "-b:3", "--check=765"}, 0},
      {{"-1:a", "-2:tall", "-b:5", "--check"}, 1},
      {{"-1:a", "-2:missing", "-b:5", "--check"}, 2},
      {{"-1:twobit", "-2:a", "--check"}, 2},
      {{"-1:zeroheight", "-2:zeroheight", "-b:3", "--check"}, 2},
      {{"-1:a", "-2:b", "-b:-3", "--check"}, 2},
      {{"-1:a", "-2:b", "-b:3", "--check=766"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    EXPECT_EQ(RunTool(dir.path, c.args).exitCode, c.exitCode);
  }
  std::vector<std::string> args = {"-1:a", "-2:b", "-b:3", "--check", "-s"};
  const test::ToolResult status = RunTool(dir.path, args);
  EXPECT_EQ(status.exitCode, 1);
  EXPECT_EQ(status.output, std::to_string(RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:3"}).status) + "\n");
  args.back() = "--json";
  const test::ToolResult json = RunTool(dir.path, args);
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(JsonValue(json.output, "verdict"), "\"different\"");
  const test::ToolResult negative = RunTool(dir.path, {"-1:a", "-2:b", "-b:-3", "--check", "--verbose"});
  EXPECT_NE(negative.error.find("filter width -3 is negative"), std::string::npos) << negative.error;
}

// A 40 × 30 picture for the change tests.
Rgb Plain40(int x, int y) { return Rgb{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 7), 90}; }

// Two changed rectangles of a 40 × 30 image, in top-down coordinates, found
// as the raw difference marks them and as the filters widen them.
TEST(EndToEnd, ChangedRegionsAreTheBoxesOfTheChanges) {
  const TempDir dir;
  WriteFile(dir.path / "plain.bmp", MakeBmpBytes(Fields24(40, 30, Plain40)));
  WriteFile(dir.path / "changed.bmp", MakeBmpBytes(Fields24(40, 30, [](int x, int y) {
              const bool first = x >= 5 && x < 13 && y >= 3 && y < 9;     // 8 × 6 at (5, 3)
              const bool second = x >= 30 && x < 35 && y >= 20 && y < 28;  // 5 × 8 at (30, 20)
              return first || second ? Rgb{255, 255, 255} : Plain40(x, y);
            })));
  const test::ToolResult raw = RunTool(dir.path, {"-1:plain", "-2:changed", "--json"});
  EXPECT_EQ(JsonValue(raw.output, "changed_bounds"), R"j({"x": 5, "y": 3, "width": 30, "height": 25})j");
  EXPECT_EQ(JsonValue(raw.output, "changed_regions").rfind(
                R"j([{"x": 5, "y": 3, "width": 8, "height": 6, "pixels": 48, "largest_difference": )j", 0),
            0u)
      << raw.output;
  EXPECT_NE(JsonValue(raw.output, "changed_regions").find(R"j({"x": 30, "y": 20, "width": 5, "height": 8, "pixels": 40,)j"),
            std::string::npos);
  EXPECT_EQ(JsonValue(raw.output, "more_regions"), "0");
  const test::ToolResult filtered = RunTool(dir.path, {"-1:plain", "-2:changed", "-b:3", "--json"});
  // Both images are smoothed, and then their difference: two pixels of spread.
  EXPECT_EQ(JsonValue(filtered.output, "changed_bounds"), R"j({"x": 3, "y": 1, "width": 34, "height": 29})j")
      << filtered.output;
  EXPECT_NE(JsonValue(filtered.output, "changed_regions").find(R"j({"x": 3, "y": 1, "width": 12, "height": 10,)j"),
            std::string::npos);
}

// The overlay as PNG and as BMP: red exactly where the raw difference
// changed, blue outlines just outside, the faded first image elsewhere.
TEST(EndToEnd, OverlayShowsTheChangeOverTheFadedFirstImage) {
  const TempDir dir;
  WriteFile(dir.path / "plain.bmp", MakeBmpBytes(Fields24(40, 30, Plain40)));
  WriteFile(dir.path / "changed.bmp", MakeBmpBytes(Fields24(40, 30, [](int x, int y) {
              return x >= 5 && x < 13 && y >= 3 && y < 9 ? Rgb{0, 0, 255} : Plain40(x, y);
            })));
  const test::ToolResult run =
      RunTool(dir.path, {"-1:plain", "-2:changed", "--overlay=pic.png", "--json", "-d:diff"});
  EXPECT_EQ(JsonValue(run.output, "overlay_file"), R"j({"name": "pic.png", "written": true, "error": null})j");
  EXPECT_EQ(RunTool(dir.path, {"-1:plain", "-2:changed", "--overlay=pic"}).error, "");
  // -d: keeps writing the grey difference, the same with or without the overlay.
  const Bytes difference = ReadFile(dir.path / "diff.bmp");
  RunTool(dir.path, {"-1:plain", "-2:changed", "-d:alone"});
  EXPECT_EQ(ReadFile(dir.path / "alone.bmp"), difference);

  const Bytes pngBytes = ReadFile(dir.path / "pic.png");
  const test::DecodedPng png = test::DecodePng(std::vector<std::uint8_t>(pngBytes.begin(), pngBytes.end()));
  const Bytes bmp = ReadFile(dir.path / "pic.bmp");
  ASSERT_EQ(png.width, 40u);
  ASSERT_EQ(png.height, 30u);
  ASSERT_GE(bmp.size(), 54u + 30u * 120u);
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      const std::uint8_t* rgb = png.Pixel(x, y);
      const std::uint8_t* bgr = bmp.data() + 54 + (29 - y) * 120 + 3 * x;
      ASSERT_TRUE(rgb[0] == bgr[2] && rgb[1] == bgr[1] && rgb[2] == bgr[0]) << x << ", " << y;
      const bool inside = x >= 5 && x < 13 && y >= 3 && y < 9;
      const bool outline = !inside && x >= 4 && x <= 13 && y >= 2 && y <= 9;
      const Rgb source = Plain40(static_cast<int>(x), static_cast<int>(y));
      if (inside) {
        EXPECT_GT(rgb[0] - std::max(rgb[1], rgb[2]), 100) << x << ", " << y;
      } else if (outline) {
        EXPECT_TRUE(rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 255) << x << ", " << y;
      } else {
        EXPECT_EQ(rgb[0], 255 - (255 - source.red) * 30 / 100) << x << ", " << y;
        EXPECT_EQ(rgb[2], 255 - (255 - source.blue) * 30 / 100) << x << ", " << y;
      }
    }
  }
  // A failed write is one line and changes no status.
  const test::ToolResult failed = RunTool(dir.path, {"-1:plain", "-2:changed", "-b:3", "--overlay=no/pic.png", "-s"});
  EXPECT_EQ(failed.output, std::to_string(RunWithStatus(dir.path, {"-1:plain", "-2:changed", "-b:3"}).status) + "\n");
  EXPECT_EQ(failed.error,
            test::ToolText("malvedon: overlay not written to 'no/pic.png': No such file or directory\n"));
}

TEST(EndToEnd, VerboseSaysWhichStepFailedOnWhichFileAndWhy) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  BmpFields v4;
  v4.headerSize = 108;
  WriteFile(dir.path / "v4.bmp", MakeBmpBytes(v4));
  WriteFile(dir.path / "picture.bmp", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::filesystem::create_directory(dir.path / "folder.bmp");
  BmpFields cut = Fields24(kSide, kSide, PictureA);
  cut.pixels.erase(cut.pixels.end() - 10, cut.pixels.end());
  WriteFile(dir.path / "cut.bmp", MakeBmpBytes(cut));
  BmpFields huge;  // 1.2 GB of pixels, none of them in the file
  huge.width = 20000;
  huge.height = 20000;
  WriteFile(dir.path / "huge.bmp", MakeBmpBytes(huge));
  struct Case {
    std::vector<std::string> args;
    std::string lines;
  };
  const Case cases[] = {
      {{"-1:missing", "-2:a"}, "malvedon: cannot read the first image 'missing.bmp': not found\n"},
      {{"-1:a", "-2:folder.bmp"}, "malvedon: cannot read the second image 'folder.bmp': not a regular file\n"},
      {{"-1:picture", "-2:a"}, "malvedon: cannot read the first image 'picture.bmp': not a BMP file (it is a PNG image)\n"},
      {{"-1:v4", "-2:a"},
       "malvedon: cannot read the first image 'v4.bmp': header size 108 is not supported (12, 40 and 124 are); "
       "save it with a 40-byte header, e.g. ImageMagick's BMP3: format, or run with --read-v4\n"},
      {{"-1:huge", "-2:a"},
       "malvedon: cannot read the first image 'huge.bmp': the pixel array needs 1.2 GB, more than the 1 GiB a "
       "block may hold (20000 x 20000)\n"},
      {{"-1:a", "-2:twobit"},
       "malvedon: cannot bring the second image 'twobit.bmp' to 24 bits per pixel: 2 bits per pixel are not "
       "supported (1, 4, 8, 16, 24 and 32 are)\n"},
      {{"-1:negwidth", "-2:negwidth"},
       "malvedon: cannot compare 'negwidth.bmp' with 'negwidth.bmp': no pixels to compare (the images are -3 x 2)\n"},
      {{"-1:a", "-2:tall"}, "malvedon: cannot compare 'a.bmp' with 'tall.bmp': the images differ in size (9 x 9 against 9 x 10)\n"},
      {{"-1:zeroheight", "-2:zeroheight"},
       "malvedon: cannot compare 'zeroheight.bmp' with 'zeroheight.bmp': no pixels to compare (the images are 3 x 0)\n"},
      {{"-1:a", "-2:cut", "-b", "3"},
       "malvedon: warning: '-b 3': no value was read for -b (write -b:3)\n"
       "malvedon: warning: the second image 'cut.bmp' ends 10 bytes early; the missing pixels are black\n"},
      {{"-1:a", "-2:same", "-b:3"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    std::vector<std::string> args = c.args;
    const RunOutcome quiet = RunWithStatus(dir.path, args);
    EXPECT_EQ(RunTool(dir.path, args).error, "") << "standard error stays quiet without --verbose";
    args.push_back("--verbose");
    const test::ToolResult result = RunTool(dir.path, args);
    EXPECT_EQ(result.error, test::ToolText(c.lines));
    EXPECT_EQ(result.exitCode, ExitCodeOf(quiet.status)) << "the status does not change";
    EXPECT_EQ(result.output, "");
  }
}

TEST(EndToEnd, PrintsNothingWithoutStatusOption) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"-1:a", "-2:same"}, -405}, Case{{"x"}, -110},
                        Case{{"-1:a", "-2:same", "-b:3"}, 210}}) {
    const test::ToolResult result = RunTool(dir.path, c.args);
    EXPECT_EQ(result.output, "") << Join(c.args);
    EXPECT_EQ(result.exitCode, ExitCodeOf(c.status)) << Join(c.args);
  }
#ifndef _WIN32
  // The low 8 bits: -405 arrives as 107, -110 as 146.
  EXPECT_EQ(ExitCodeOf(-405), 107);
  EXPECT_EQ(ExitCodeOf(-110), 146);
#endif
}

TEST(EndToEnd, RunEndsWithTheStatusOfItsSteps) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* writes;  // the difference file expected afterwards, or nullptr
  };
  const Case cases[] = {
      // Names: a missing first name, missing files, the first failure wins.
      {{"x"}, -110, nullptr},
      {{"-1:missing1", "-2:missing2"}, -110, nullptr},
      {{"-1:missing", "-2:deep"}, -110, nullptr},
      {{"-1:a", "-2:missing"}, -210, nullptr},
      {{"-1:a"}, -210, nullptr},
      {{"/1:a", "/2:same"}, -405, nullptr},
      {{"-1:pic.old", "-2:a", "-b:1"}, 0, nullptr},
      {{"-1:", "-2:a", "-b:1"}, 0, nullptr},
      // Filter widths on identical images: the all-zero difference is
      // largest in a corner, where the most samples lie outside the image.
      {{"-1:a", "-2:same"}, -405, nullptr},
      {{"-1:a", "-2:same", "-b:0"}, -405, nullptr},
      {{"-1:a", "-2:same", "-b:x"}, -405, nullptr},
      {{"-1:a", "-2:same", "-b:1"}, 0, nullptr},
      {{"-1:a", "-2:same", "-b:2"}, 210, nullptr},
      {{"-1:a", "-2:same", "-b:3"}, 210, nullptr},
      {{"-1:a", "-2:same", "-b:4"}, 243, nullptr},
      {{"-1:a", "-2:same", "-b:5"}, 243, nullptr},
      {{"-1:a", "-2:same", "-b:7"}, 255, nullptr},
      {{"-1:a", "-2:same", "-b:15"}, 270, nullptr},
      {{"-1:a", "-2:same", "-b:16"}, 270, nullptr},
      {{"-1:a", "-2:same", "-b:99"}, 270, nullptr},
      {{"/1:a", "/2:same", "/b:3"}, 210, nullptr},
      {{"-1:a", "-2:same", "-b:3", "-b:1"}, 0, nullptr},
      // A negative width blanks both images and the difference.
      {{"-1:a", "-2:b", "-b:-3"}, 0, nullptr},
      {{"-1:a", "-2:b", "-b:-1"}, 0, nullptr},
      // -m:2 alone changes nothing; ignored options change nothing.
      {{"-1:a", "-2:same", "-m:2"}, -405, nullptr},
      {{"-1:a", "-2:same", "-m:2", "-b:3"}, 210, nullptr},
      {{"-1:a", "-2:same", "-B:3"}, -405, nullptr},
      {{"-1:a", "-2:same", "-x"}, -405, nullptr},
      {{"-1:a", "-2:same", "-B:3", "-x", "-b:1"}, 0, nullptr},
      // Sizes and pixels.
      {{"-1:a", "-2:tall"}, -306, nullptr},
      {{"-1:wide", "-2:a", "-b:3"}, -306, nullptr},
      {{"-1:zerowidth", "-2:zerowidth"}, -1300, nullptr},
      {{"-1:zerowidth", "-2:zerowidth", "-b:3"}, -1300, nullptr},
      {{"-1:zeroheight", "-2:zeroheight"}, -1300, nullptr},
      {{"-1:negwidth", "-2:negwidth", "-b:1"}, -1300, nullptr},
      {{"-1:zerowidth", "-2:a"}, -306, nullptr},
      // Depths that cannot be brought to 24 bits.
      {{"-1:deep", "-2:a"}, -107, nullptr},
      {{"-1:a", "-2:deep"}, -207, nullptr},
      {{"-1:twobit", "-2:a"}, -107, nullptr},
      {{"-1:a", "-2:twobit", "-b:3"}, -207, nullptr},
      // Top-down images compare like their bottom-up twins.
      {{"-1:a", "-2:topdown", "-b:1"}, 0, nullptr},
      {{"-1:topdown", "-2:topdown", "-b:3"}, 210, nullptr},
      // The difference file: written when the run gets that far, whatever
      // the status; a failed save leaves the status as it was.
      {{"-1:a", "-2:same", "-d:out"}, -405, "out.bmp"},
      {{"-1:a", "-2:same", "-b:3", "-d:out"}, 210, "out.bmp"},
      {{"-1:a", "-2:b", "-d:diff.img"}, -405, "diff.img"},
      {{"-1:a", "-2:same", "-d:nofolder/out"}, -405, nullptr},
      {{"-1:a", "-2:same", "-b:3", "-d:nofolder/out"}, 210, nullptr},
      {{"-1:a", "-2:missing", "-d:out"}, -210, nullptr},
      {{"-1:missing", "-2:a", "-d:out"}, -110, nullptr},
      {{"-1:deep", "-2:a", "-d:out"}, -107, nullptr},
      {{"-1:a", "-2:tall", "-d:out"}, -306, nullptr},
      {{"-1:zerowidth", "-2:zerowidth", "-d:out"}, -1300, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    const TempDir dir;
    WriteCaseFiles(dir.path);
    const std::set<std::filesystem::path> before(std::filesystem::directory_iterator(dir.path),
                                                 std::filesystem::directory_iterator());
    const RunOutcome run = RunWithStatus(dir.path, c.args);
    EXPECT_EQ(run.status, c.status);
    std::set<std::filesystem::path> after(std::filesystem::directory_iterator(dir.path),
                                          std::filesystem::directory_iterator());
    if (c.writes != nullptr) {
      EXPECT_EQ(after.erase(dir.path / c.writes), 1u) << c.writes;
    }
    EXPECT_EQ(after, before) << "files appeared or vanished";
  }
}

TEST(EndToEnd, DifferenceFileHoldsTheGreyDifference) {
  // Width 3: rows of 9 pixel bytes and 3 padding bytes. Every pixel counts,
  // the last row included; the second image's padding is kept.
  constexpr int kWidth = 3, kHeight = 3;
  auto first = [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(20 * y), 100};
  };
  auto second = [](int x, int y) {
    Rgb c{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(20 * y), 100};
    if (x == 1 && y == 0) c = {0, 0, 0};          // top row: 10 + 0 + 100 = 110
    if (x == 2 && y == kHeight - 1) c.red = 250;  // bottom row: 150
    if (x == 0 && y == 1) c.blue = 7;             // 7
    return c;
  };
  auto difference = [&](int x, int y) {
    const Rgb a = first(x, y), b = second(x, y);
    const int d = std::abs(a.blue - b.blue) + std::abs(a.green - b.green) + std::abs(a.red - b.red);
    const auto grey = static_cast<std::uint8_t>(d / 3);
    return Rgb{grey, grey, grey};
  };
  BmpFields a;
  a.width = kWidth;
  a.height = kHeight;
  a.pixels = Make24BitPixels(kWidth, kHeight, first);
  BmpFields b = a;
  b.pixels = Make24BitPixels(kWidth, kHeight, second);
  BmpFields expected = a;
  expected.sizeImage = 36;
  expected.pixels = Make24BitPixels(kWidth, kHeight, difference);
  for (int row = 0; row < kHeight; ++row) {
    for (int i = 9; i < 12; ++i) {
      b.pixels[12 * row + i] = static_cast<std::uint8_t>(0xA0 + 3 * row + i);
      expected.pixels[12 * row + i] = b.pixels[12 * row + i];
    }
  }

  const TempDir dir;
  WriteFile(dir.path / "a.bmp", MakeBmpBytes(a));
  WriteFile(dir.path / "b.bmp", MakeBmpBytes(b));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Width 1 leaves the difference as it is: the status is its brightest
  // pixel, 3 × (150 / 3).
  for (const Case& c : {Case{{"-1:a", "-2:b", "-d:out"}, -405},
                        Case{{"-1:a", "-2:b", "-d:out", "-b:1"}, 150},
                        Case{{"-1:a", "-2:b", "-d:out", "-m:2"}, -405}}) {
    SCOPED_TRACE(Join(c.args));
    std::filesystem::remove(dir.path / "out.bmp");
    EXPECT_EQ(RunWithStatus(dir.path, c.args).status, c.status);
    const Bytes written = ReadFile(dir.path / "out.bmp");
    EXPECT_EQ(written, MakeBmpBytes(expected));
    ASSERT_GE(written.size(), 14u);
    EXPECT_EQ(GetU32(&written[10]), 54u);
  }
}

TEST(EndToEnd, RunEndsWithTheConversionStatusOfTheFailingImage) {
  // 3 × 2 images of 2, 8 and 4 bits (the last run-length encoded) beside a
  // 24-bit one: only the 2-bit image cannot be converted.
  const TempDir dir;
  BmpFields two;
  two.width = 3;
  two.height = 2;
  two.bitCount = 2;
  two.clrUsed = 4;
  two.table = test::PatternBytes(16);
  two.pixels = test::PatternBytes(8);
  WriteFile(dir.path / "two.bmp", MakeBmpBytes(two));
  BmpFields eight = two;
  eight.bitCount = 8;
  eight.clrUsed = 2;
  eight.table = test::PatternBytes(8);
  eight.pixels = {0, 1, 0, 0, 1, 0, 1, 0};
  WriteFile(dir.path / "eight.bmp", MakeBmpBytes(eight));
  BmpFields rle = eight;
  rle.bitCount = 4;
  rle.compression = BI_RLE4;
  rle.pixels = {3, 0x01, 0, 0, 3, 0x10, 0, 1};
  rle.sizeImage = 8;
  WriteFile(dir.path / "rle.bmp", MakeBmpBytes(rle));
  WriteFile(dir.path / "true.bmp", test::Make24BitBmp(3, 2, PictureA));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"-1:two", "-2:true"}, -107}, Case{{"-1:true", "-2:two"}, -207},
                        Case{{"-1:eight", "-2:true"}, -405}, Case{{"-1:rle", "-2:eight"}, -405}}) {
    EXPECT_EQ(RunWithStatus(dir.path, c.args).status, c.status) << Join(c.args);
  }
}

TEST(EndToEnd, LargeImagesOfNearbySizesLoadOneAfterTheOther) {
  // Images of a megabyte or two whose blocks differ in size by less than a
  // large page: the second image's blocks are made where the first's were.
  const TempDir dir;
  struct Image {
    const char* name;
    int width, height;
    std::uint16_t bitCount;
  };
  const Image images[] = {{"short8", 1024, 1100, 8}, {"tall8", 1024, 1900, 8},
                          {"short32", 600, 600, 32}, {"tall32", 600, 800, 32}};
  for (const Image& image : images) {
    BmpFields f;
    f.width = image.width;
    f.height = image.height;
    f.bitCount = image.bitCount;
    if (image.bitCount == 8) {
      f.clrUsed = 256;
      f.table = test::PatternBytes(1024, 3);
    }
    f.pixels = test::PatternBytes(
        static_cast<std::size_t>(DibRowBytes(image.bitCount, image.width) * image.height), 7);
    WriteFile(dir.path / (std::string(image.name) + ".bmp"), MakeBmpBytes(f));
  }
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"-1:short8", "-2:tall8"}, -306}, Case{{"-1:tall8", "-2:short8"}, -306},
                        Case{{"-1:short32", "-2:tall32"}, -306}, Case{{"-1:tall32", "-2:short32"}, -306},
                        Case{{"-1:short8", "-2:short8", "-b:3"}, 210}, Case{{"-1:tall32", "-2:tall32"}, -405}}) {
    EXPECT_EQ(RunWithStatus(dir.path, c.args).status, c.status) << Join(c.args);
  }
}

TEST(EndToEnd, TallRunLengthImageMatchesItsImageDrawnByHand) {
  // 3000 x 700 pixels of RLE8, converted a strip of about 116 rows at a
  // time: rows of runs that end with an end of line or pass the right edge,
  // a delta across the first strip's top, one over a whole strip, and an end
  // of bitmap before the last rows. The same picture as a 24-bit file, drawn
  // here from the commands, must give no difference at all.
  constexpr int kWidth = 3000;
  constexpr int kHeight = 700;
  const TempDir dir;
  BmpFields f;
  f.width = kWidth;
  f.height = kHeight;
  f.bitCount = 8;
  f.compression = BI_RLE8;
  f.clrUsed = 256;
  for (int i = 0; i < 256; ++i)
    f.table.insert(f.table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i),
                                   static_cast<std::uint8_t>(255 - i), 0});
  // The picture, bottom row first; index -1 is black.
  std::vector<int> picture(static_cast<std::size_t>(kWidth) * kHeight, -1);
  int x = 0;
  int y = 0;
  const auto run = [&](int count, int index) {
    f.pixels.insert(f.pixels.end(), {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(index)});
    for (int k = 0; k < count && x + k < kWidth; ++k) picture[static_cast<std::size_t>(y) * kWidth + x + k] = index;
    x += count;
  };
  const auto endOfLine = [&] {
    f.pixels.insert(f.pixels.end(), {0, 0});
    x = 0;
    ++y;
  };
  const auto delta = [&](int dx, int dy) {
    f.pixels.insert(f.pixels.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
    x += dx;
    y += dy;
  };
  const auto fullRows = [&](int until, int step) {
    while (y < until) {
      for (int k = 0; x < kWidth + (y % 3) * 20; ++k) run(step + k % 7, (y + k) % 256);
      endOfLine();
    }
  };
  fullRows(110, 10);
  for (int k = 0; k < 50; ++k) run(10, k);
  delta(10, 20);  // from row 110 to row 130, past the first strip's top
  run(100, 77);
  endOfLine();
  fullRows(300, 90);
  delta(5, 255);  // from row 300 to row 555, over the whole fourth strip
  run(200, 99);
  delta(0, 10);
  run(255, 12);
  endOfLine();
  fullRows(650, 200);
  f.pixels.insert(f.pixels.end(), {0, 1});  // end of bitmap: rows 650 on stay black
  WriteFile(dir.path / "rle.bmp", MakeBmpBytes(f));

  BmpFields drawn;
  drawn.width = kWidth;
  drawn.height = kHeight;
  drawn.pixels = Make24BitPixels(kWidth, kHeight, [&](int px, int rowFromTop) {
    const int index = picture[static_cast<std::size_t>(kHeight - 1 - rowFromTop) * kWidth + px];
    if (index < 0) return Rgb{};
    return Rgb{static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(3 * index),
               static_cast<std::uint8_t>(255 - index)};
  });
  WriteFile(dir.path / "drawn.bmp", MakeBmpBytes(drawn));
  BmpFields black = drawn;
  black.pixels.assign(black.pixels.size(), 0);
  WriteFile(dir.path / "black.bmp", MakeBmpBytes(black));
  EXPECT_EQ(RunWithStatus(dir.path, {"-1:rle", "-2:drawn", "-b:1"}).status, 0);
  // And it is no accident of two black images.
  EXPECT_GT(RunWithStatus(dir.path, {"-1:rle", "-2:black", "-b:1"}).status, 0);
}

TEST(EndToEnd, EvenAndOversizedWidthsFilterLikeTheirNormalWidth) {
  const TempDir dir;
  WriteCaseFiles(dir.path);
  auto runWith = [&](const std::string& width) {
    const RunOutcome run = RunWithStatus(dir.path, {"-1:a", "-2:b", "-b:" + width, "-d:out"});
    return std::make_pair(run.status, ReadFile(dir.path / "out.bmp"));
  };
  for (const auto& [given, used] : std::vector<std::pair<std::string, std::string>>{
           {"4", "5"}, {"2", "3"}, {"0", "1"}, {"14", "15"}, {"16", "15"}, {"99", "15"}, {"-2", "-1"}}) {
    SCOPED_TRACE("-b:" + given);
    const auto expected = runWith(used);
    const auto actual = runWith(given);
    if (given == "0") {
      EXPECT_EQ(actual.first, -405);  // no measure without a width
    } else {
      EXPECT_EQ(actual.first, expected.first);
    }
    EXPECT_EQ(actual.second, expected.second);
  }
  // The widths really differ: the fixture is not one on which they agree.
  EXPECT_NE(runWith("3").second, runWith("5").second);
}

TEST(EndToEnd, HeaderKindsAndRowOrderCompareAlike) {
  // Each form of the first picture against the second gives what the plain
  // 40-byte bottom-up file gives: the same status and the same difference
  // pixels, bottom-up.
  const TempDir dir;
  WriteFile(dir.path / "a.bmp", PictureFile(PictureA));
  WriteFile(dir.path / "b.bmp", PictureFile(PictureB));
  BmpFields v5 = Fields24(kSide, kSide, PictureA);
  v5.headerSize = kV5HeaderBytes;
  WriteFile(dir.path / "v5.bmp", MakeBmpBytes(v5));
  BmpFields core = Fields24(kSide, kSide, PictureA);
  core.headerSize = kCoreHeaderBytes;
  WriteFile(dir.path / "core.bmp", MakeBmpBytes(core));
  BmpFields bare = Fields24(kSide, kSide, PictureA);
  bare.fileHeader = false;
  WriteFile(dir.path / "bare.bmp", MakeBmpBytes(bare));
  WriteFile(dir.path / "topdown.bmp", MakeBmpBytes(Fields24(kSide, kSide, PictureA, true)));
  BmpFields topDownNoSize = Fields24(kSide, kSide, PictureB, true);
  topDownNoSize.sizeImage = 0;
  WriteFile(dir.path / "topdownb.bmp", MakeBmpBytes(topDownNoSize));

  auto pixelsOf = [](const Bytes& file) {
    return file.size() < 14 ? Bytes() : Bytes(file.begin() + GetU32(&file[10]), file.end());
  };
  for (const char* width : {"-b:1", "-b:3", "-b:0"}) {
    const RunOutcome plain = RunWithStatus(dir.path, {"-1:a", "-2:b", width, "-d:plain"});
    const Bytes plainFile = ReadFile(dir.path / "plain.bmp");
    ASSERT_GT(plainFile.size(), 54u);
    if (std::string(width) != "-b:0") {
      EXPECT_GT(plain.status, 0);
    }
    for (const auto& [first, second] : std::vector<std::pair<std::string, std::string>>{
             {"v5", "b"}, {"core", "b"}, {"bare", "b"}, {"topdown", "b"}, {"a", "topdownb"},
             {"topdown", "topdownb"}, {"b", "v5"}}) {
      SCOPED_TRACE(std::string(width) + " " + first + " against " + second);
      std::filesystem::remove(dir.path / "out.bmp");
      const RunOutcome run = RunWithStatus(dir.path, {"-1:" + first, "-2:" + second, width, "-d:out"});
      const Bytes out = ReadFile(dir.path / "out.bmp");
      if (first == "b") {
        EXPECT_EQ(run.status, plain.status);  // the difference is symmetric
        EXPECT_EQ(GetU32(&out[14]), kV5HeaderBytes);
        EXPECT_EQ(GetU32(&out[10]), 138u);
      } else {
        EXPECT_EQ(run.status, plain.status);
        EXPECT_EQ(out, plainFile);  // 40-byte header, positive height
      }
      EXPECT_EQ(pixelsOf(out), pixelsOf(plainFile));
    }
  }
}

TEST(EndToEnd, V4AndShorterHeadersCompareLikeTheir40ByteTwinsOnlyWithReadV4) {
  // An image at each depth and compression in a 52-, 56- and 108-byte
  // header, masks and colour space fields filled in, compared with a 24-bit
  // picture: with --read-v4 the same status and difference file as its twin
  // with a 40-byte header; without it the image is not read (-110, -210),
  // and no difference file is written.
  struct Kind {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression;
  };
  const Kind kinds[] = {{"pal1", 1, BI_RGB},   {"pal4", 4, BI_RGB},         {"pal8", 8, BI_RGB},
                        {"rle4", 4, BI_RLE4},  {"rle8", 8, BI_RLE8},        {"rgb16", 16, BI_RGB},
                        {"bf16", 16, BI_BITFIELDS}, {"rgb24", 24, BI_RGB}, {"rgb32", 32, BI_RGB},
                        {"bf32", 32, BI_BITFIELDS}};
  constexpr int kWidth = 7;
  constexpr int kHeight = 5;
  const TempDir dir;
  WriteFile(dir.path / "picture.bmp", MakeBmpBytes(Fields24(kWidth, kHeight, PictureA)));
  std::mt19937 random(56);
  for (const Kind& kind : kinds) {
    const BmpFields twin = test::RandomBmpFields(random, kind.bits, kind.compression, kWidth, kHeight);
    const std::string twinName = std::string(kind.name) + "-40";
    WriteFile(dir.path / (twinName + ".bmp"), MakeBmpBytes(twin));
    const RunOutcome plain = RunWithStatus(dir.path, {"-1:" + twinName, "-2:picture", "-b:1", "-d:plain"});
    ASSERT_GE(plain.status, 0) << kind.name << ": the twin must compare";
    const Bytes plainFile = ReadFile(dir.path / "plain.bmp");
    ASSERT_GT(plainFile.size(), 54u) << kind.name;
    for (const std::uint32_t size : {kV2HeaderBytes, kV3HeaderBytes, kV4HeaderBytes}) {
      const std::string name = std::string(kind.name) + "-" + std::to_string(size);
      SCOPED_TRACE(name);
      BmpFields f = twin;
      f.headerSize = size;
      f.masks = twin.masks.empty() ? test::PatternBytes(16, 60) : twin.masks;
      if (f.masks.size() < 16) f.masks.insert(f.masks.end(), {0, 0, 0, 0xFF});
      Bytes file = MakeBmpBytes(f);
      for (std::size_t at = kFileHeaderBytes + kV3HeaderBytes; at < kFileHeaderBytes + size; ++at)
        file[at] = static_cast<std::uint8_t>(at * 5 + 1);
      WriteFile(dir.path / (name + ".bmp"), file);

      std::filesystem::remove(dir.path / "out.bmp");
      const RunOutcome read = RunWithStatus(dir.path, {"-1:" + name, "-2:picture", "-b:1", "-d:out", "--read-v4"});
      EXPECT_EQ(read.status, plain.status);
      EXPECT_EQ(ReadFile(dir.path / "out.bmp"), plainFile);
      std::filesystem::remove(dir.path / "out.bmp");
      EXPECT_EQ(RunWithStatus(dir.path, {"-1:" + name, "-2:picture", "-b:1", "-d:out"}).status, -110);
      EXPECT_FALSE(std::filesystem::exists(dir.path / "out.bmp"));
    }
  }
  // In the second slot alike.
  const RunOutcome plain = RunWithStatus(dir.path, {"-1:picture", "-2:pal8-40", "-b:1"});
  EXPECT_EQ(RunWithStatus(dir.path, {"-1:picture", "-2:pal8-108", "-b:1", "--read-v4"}).status, plain.status);
  EXPECT_EQ(RunWithStatus(dir.path, {"-1:picture", "-2:pal8-108", "-b:1"}).status, -210);
}

TEST(EndToEnd, EverySuiteFileComparedWithItselfEndsInItsPinnedStatus) {
  MALVEDON_NEED_SUITE();
  // Without a filter width a run ends in -405 or in the status of the step
  // that failed; tests/run/make-suite-statuses.sh writes the table.
  std::map<std::string, int> pinned;
  std::ifstream table(test::SourceDir() / "tests" / "run" / "SuiteSelfStatuses.txt");
  for (std::string name; table >> name;) table >> pinned[name];
  ASSERT_GT(pinned.size(), 50u);

  const TempDir dir;
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::SuiteDir())) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string name =
        entry.path().parent_path().filename().string() + "/" + entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto it = pinned.find(name);
    if (it == pinned.end()) {
      ADD_FAILURE() << "not in the table";
      continue;
    }
    seen.insert(name);
    const std::string path = std::filesystem::absolute(entry.path()).string();
    EXPECT_EQ(RunWithStatus(dir.path, {"-1:" + path, "-2:" + path}).status, it->second);
  }
  EXPECT_EQ(seen.size(), pinned.size()) << "files of the table missing from the suite";
}

TEST(EndToEnd, SampleImagesAreWhatTheGeneratorDraws) {
  const TempDir dir;
  const std::string command =
      std::string("'") + MALVEDON_MAKE_EXAMPLES + "' '" + dir.path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"before.bmp", "after.bmp"}) {
    const Bytes committed = ReadFile(test::SourceDir() / "examples" / name);
    EXPECT_EQ(committed.size(), 14u + 40u + 600u * 150u) << name;
    EXPECT_TRUE(ReadFile(dir.path / name) == committed) << name << " differs from its drawing";
  }
}

TEST(EndToEnd, SampleImagesCompareAsDocumented) {
  const TempDir dir;
  const std::string examples = (test::SourceDir() / "examples").string();
  const RunOutcome run = RunWithStatus(
      dir.path, {"-1:" + examples + "/before.bmp", "-2:" + examples + "/after.bmp", "-b:3", "-d:difference"});
  EXPECT_EQ(run.status, 324);
  EXPECT_EQ(ReadFile(dir.path / "difference.bmp").size(), 14u + 40u + 600u * 150u);
  EXPECT_EQ(RunWithStatus(dir.path, {"-1:" + examples + "/before.bmp", "-2:" + examples + "/before.bmp",
                                     "-b:3"}).status,
            210);
}

}  // namespace
}  // namespace malvedon
