// One comparison run in process: the status of each step, what the report
// records of it, and the same status whether or not a report is asked for.
#include "run/ComparisonRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "platform/files/FileFaults.h"

namespace malvedon {
namespace {

using test::BmpFields;
using test::MakeBmpBytes;
using test::Rgb;
using test::TempDir;
using test::WriteFile;

// For the sizes used here, up to 6 x 4, the values stay in a byte without wrapping: x * 30 reaches
// 150 and y * 40 reaches 120.
Rgb Gradient(int x, int y) { return {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40), 7}; }
// Differs from Gradient in one pixel: at (2, 1) Gradient gives {60, 40, 7} and this gives white.
Rgb Changed(int x, int y) { return x == 2 && y == 1 ? Rgb{255, 255, 255} : Gradient(x, y); }

// The files pair up by how far a run gets: a.bmp and b.bmp share a size and can be measured,
// wide.bmp is one column wider and stops at the difference, and twobit.bmp can be read but not
// converted.
void WriteRunFiles(const std::filesystem::path& dir) {
  WriteFile(dir / "a.bmp", test::Make24BitBmp(5, 4, Gradient));
  WriteFile(dir / "b.bmp", test::Make24BitBmp(5, 4, Changed));
  WriteFile(dir / "wide.bmp", test::Make24BitBmp(6, 4, Gradient));
  BmpFields twoBit;  // a depth no conversion accepts
  twoBit.width = 5;
  twoBit.height = 4;
  twoBit.bitCount = 2;
  twoBit.clrUsed = 4;
  twoBit.table = test::PatternBytes(16);
  // Five 2-bit pixels take 10 bits, padded to 4 bytes a row, so four rows need 16 bytes. The pixel
  // data is complete, which leaves the depth as the reason for the failure.
  twoBit.pixels = test::PatternBytes(16);
  WriteFile(dir / "twobit.bmp", MakeBmpBytes(twoBit));
}

TEST(ComparisonRun, EachStepEndsTheRunWithItsOffsetAndTheReportSaysWhere) {
  struct Case {
    const char* first;
    const char* second;
    int filterWidth;
    int status;
    RunStep step;
    // 0 for the first image, 1 for the second, and -1 when the failure belongs to neither alone or
    // no step failed.
    int image;
  };
  // The same failure is offset by 100 for the first image and 200 for the second: a missing file
  // is -110 or -210, a refused depth -107 or -207. The last row fails in no step, yet width 0
  // leaves it without a measure.
  const Case cases[] = {
      {"missing.bmp", "a.bmp", 3, -110, RunStep::kReadImage, 0},
      {"a.bmp", "missing.bmp", 3, -210, RunStep::kReadImage, 1},
      {"twobit.bmp", "a.bmp", 3, -107, RunStep::kConvertImage, 0},
      {"a.bmp", "twobit.bmp", 3, -207, RunStep::kConvertImage, 1},
      {"a.bmp", "wide.bmp", 3, -306, RunStep::kDifference, -1},
      {"a.bmp", "b.bmp", 0, kStatusNoMeasure, RunStep::kNone, -1},
  };
  const TempDir dir;
  WriteRunFiles(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    RunSettings settings;
    settings.firstImageName = (dir.path / c.first).string();
    settings.secondImageName = (dir.path / c.second).string();
    settings.filterWidth = c.filterWidth;
    RunReport report;
    EXPECT_EQ(RunComparison(settings, &report), c.status);
    // The settings ask for no output file, so the run can be repeated on the same folder, this
    // time without a report.
    EXPECT_EQ(RunComparison(settings), c.status);
    EXPECT_EQ(report.failedStep, c.step);
    EXPECT_EQ(report.failedImage, c.image);
    EXPECT_EQ(report.failureReason.empty(), c.step == RunStep::kNone);
    EXPECT_FALSE(report.measure.has_value());
  }
}

TEST(ComparisonRun, MeasureAndFailedSaveAreReportedWithoutChangingTheStatus) {
  const TempDir dir;
  WriteRunFiles(dir.path);
  RunSettings settings;
  settings.firstImageName = (dir.path / "a.bmp").string();
  settings.secondImageName = (dir.path / "b.bmp").string();
  settings.filterWidth = 3;
  const int measured = RunComparison(settings);
  // The later checks compare against this value, so the test stops here if the images gave no
  // positive measure.
  ASSERT_GT(measured, 0);

  settings.writeDifference = true;
  // The folder is never created, so the save fails before there is a file to touch.
  settings.differenceImageName = (dir.path / "no-folder" / "out.bmp").string();
  RunReport report;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunComparison(settings, &report), measured);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("difference image not written"), std::string::npos) << error;
  // An empty optional equals no int, so this also checks that a measure was recorded.
  EXPECT_EQ(report.measure, measured);
  EXPECT_EQ(report.filterWidth, 3);
  EXPECT_TRUE(report.differenceAsked);
  EXPECT_EQ(report.differenceOutcome, WriteOutcome::kUntouched);
  EXPECT_FALSE(report.differenceError.empty());
  ASSERT_TRUE(report.raw.has_value());

  settings.differenceImageName = (dir.path / "out.bmp").string();
  // The report of the failed save is passed in again, so its outcome has to be overwritten by this
  // run.
  EXPECT_EQ(RunComparison(settings, &report), measured);
  EXPECT_EQ(report.differenceOutcome, WriteOutcome::kWritten);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "out.bmp"));
}

// A save that fails part way through a file rewritten in place (one of two
// names) says that the file is damaged, in the report and on standard
// error, and changes no status: the difference image and the picture alike.
TEST(ComparisonRun, DamagedSaveIsReportedAsSuchWithoutChangingTheStatus) {
  struct Case {
    bool overlay;
    const char* name;
    const char* what;
  };
  const TempDir dir;
  WriteRunFiles(dir.path);
  RunSettings settings;
  settings.firstImageName = (dir.path / "a.bmp").string();
  settings.secondImageName = (dir.path / "b.bmp").string();
  settings.filterWidth = 3;
  const int measured = RunComparison(settings);
  for (const Case c : {Case{false, "diff.bmp", "difference image"}, Case{true, "pic.png", "overlay"},
                       Case{true, "pic.bmp", "overlay"}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path target = dir.path / c.name;
    WriteFile(target, test::PatternBytes(100));
    // Throws if the link already exists, so each case needs a file name of its own.
    std::filesystem::create_hard_link(target, dir.path / (std::string("link-") + c.name));
    // A fresh copy for each case, so that only one of the two outputs is asked for at a time.
    RunSettings s = settings;
    (c.overlay ? s.writeOverlay : s.writeDifference) = true;
    (c.overlay ? s.overlayName : s.differenceImageName) = target.string();
    RunReport report;
    testing::internal::CaptureStderr();
    // Set only once the target and its link exist, and lifted right after the run. The check in
    // between is an EXPECT, which lets the test go on to the reset even when the status is wrong.
    FailWritesAfter(14);
    EXPECT_EQ(RunComparison(s, &report), measured);
    FailWritesAfter(-1);
    // Compares the whole text, so an extra line would fail too. Fetching it also ends the capture,
    // which must happen before the next case starts another.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("malvedon: ") + c.what + " '" + target.string() +
                                                          "' is damaged: the write failed part way: "
                                                          "No space left on device\n");
    EXPECT_EQ(c.overlay ? report.overlayOutcome : report.differenceOutcome, WriteOutcome::kDamaged);
    EXPECT_EQ(c.overlay ? report.overlayError : report.differenceError, "No space left on device");
  }
}

}  // namespace
}  // namespace malvedon
