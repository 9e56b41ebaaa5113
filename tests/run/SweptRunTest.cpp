// A run without a report takes its filters and difference in one sweep
// (SweptRun); one with a report takes them step by step. Both must end with
// the same status and write the same difference file, whatever the images.
#include "run/SweptRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/files/FileFaults.h"
#include "run/ComparisonRun.h"
#include "run/RunReport.h"

namespace malvedon {
namespace {

namespace fs = std::filesystem;
using test::BmpFields;
using test::Bytes;
using test::MakeBmpBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs the pair both ways at this width and expects the same status and
// the same difference file; returns the status.
int ExpectSameBothWays(const fs::path& first, const fs::path& second, int width, const fs::path& dir) {
  int statuses[2] = {};
  Bytes files[2];
  for (int way = 0; way < 2; ++way) {
    RunSettings settings;
    settings.firstImageName = first.string();
    settings.secondImageName = second.string();
    settings.filterWidth = width;
    settings.writeDifference = true;
    settings.differenceImageName = (dir / (way == 0 ? "stepwise.bmp" : "swept.bmp")).string();
    RunReport report;
    statuses[way] = RunComparison(settings, way == 0 ? &report : nullptr);
    if (fs::exists(settings.differenceImageName)) files[way] = ReadFile(settings.differenceImageName);
    fs::remove(settings.differenceImageName);
  }
  EXPECT_EQ(statuses[1], statuses[0]) << first << " " << second << " width " << width;
  EXPECT_TRUE(files[1] == files[0]) << first << " " << second << " width " << width;
  return statuses[0];
}

Bytes RandomPixels(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(SweptRun, SameStatusAndFileAsTheStepsForTwentyFourBitFilesOfEveryLayout) {
  const TempDir dir;
  std::mt19937 random(7);
  struct Layout {
    int width, height;
    std::uint32_t headerSize = kInfoHeaderBytes;
    std::uint32_t extraBytes = 0;  // declared past the rows (biSizeImage), and in the file
    std::uint32_t colours = 0;     // a colour table, which a 24-bit image keeps
    bool topDown = false;
    std::int64_t cut = 0;          // bytes of the pixel array the file lacks
  };
  const Layout layouts[] = {
      {1, 1},    {1, 7},  {7, 1},          {4, 4},           {5, 3},          {9, 9},
      {17, 20},  {3, 30}, {11, 6, kV5HeaderBytes}, {6, 5, kInfoHeaderBytes, 13}, {5, 6, kInfoHeaderBytes, 0, 2},
      {6, 4, kInfoHeaderBytes, 0, 0, true}, {7, 9, kInfoHeaderBytes, 0, 0, false, 20},
  };
  for (const Layout& layout : layouts) {
    const std::uint64_t stride = (3 * static_cast<std::uint64_t>(layout.width) + 3) / 4 * 4;
    const std::uint64_t rows = stride * static_cast<std::uint64_t>(layout.height);
    Bytes files[2];
    for (int image = 0; image < 2; ++image) {
      BmpFields fields;
      fields.headerSize = layout.headerSize;
      fields.width = layout.width;
      fields.height = layout.topDown ? -layout.height : layout.height;
      fields.clrUsed = layout.colours;
      fields.table = RandomPixels(random, 4 * layout.colours);
      fields.pixels = RandomPixels(random, rows + layout.extraBytes - static_cast<std::uint64_t>(layout.cut));
      if (layout.extraBytes != 0) fields.sizeImage = static_cast<std::uint32_t>(rows + layout.extraBytes);
      files[image] = MakeBmpBytes(fields);
    }
    WriteFile(dir.path / "a.bmp", files[0]);
    WriteFile(dir.path / "b.bmp", files[1]);
    for (int width = -3; width <= 17; ++width) ExpectSameBothWays(dir.path / "a.bmp", dir.path / "b.bmp", width, dir.path);
  }
}

TEST(SweptRun, SameStatusAndFileAsTheStepsForTheConformanceSuite) {
  MALVEDON_NEED_SUITE();
  const TempDir dir;
  const fs::path reference = test::SuiteDir() / "g" / "rgb24.bmp";
  for (const char* folder : {"g", "q"}) {
    for (const auto& entry : fs::directory_iterator(test::SuiteDir() / folder)) {
      if (entry.path().extension() != ".bmp") continue;
      for (const int width : {0, 1, 3, 15}) {
        ExpectSameBothWays(entry.path(), reference, width, dir.path);
        ExpectSameBothWays(reference, entry.path(), width, dir.path);
        ExpectSameBothWays(entry.path(), entry.path(), width, dir.path);
      }
    }
  }
}

// The difference written as it is made, when the write fails part of the
// way or the file has to be written again in place.
TEST(SweptRun, FailedOrRepeatedWritesLeaveWhatTheStepsLeave) {
  const TempDir dir;
  std::mt19937 random(11);
  BmpFields fields;
  fields.width = 301;
  fields.height = 700;  // more than one chunk of the write
  const std::uint64_t rows = (3 * 301 + 3) / 4 * 4 * 700;
  fields.pixels = RandomPixels(random, rows);
  WriteFile(dir.path / "a.bmp", MakeBmpBytes(fields));
  fields.pixels = RandomPixels(random, rows);
  WriteFile(dir.path / "b.bmp", MakeBmpBytes(fields));
  const Bytes old = RandomPixels(random, 1000);
  for (const int fault : {0, 1, 2, 3}) {
    SCOPED_TRACE(fault);
    int statuses[2] = {};
    Bytes files[2];
    for (int way = 0; way < 2; ++way) {
      const fs::path target = dir.path / "target.bmp";
      WriteFile(target, old);
      if (fault == 1) FailWritesAfter(600000);
      if (fault == 2) FailRenamesWith(EXDEV);  // written again, in place
      if (fault == 3) {
        fs::remove(dir.path / "second-link.bmp");
        fs::create_hard_link(target, dir.path / "second-link.bmp");  // written in place
      }
      RunSettings settings;
      settings.firstImageName = (dir.path / "a.bmp").string();
      settings.secondImageName = (dir.path / "b.bmp").string();
      settings.filterWidth = 9;
      settings.writeDifference = true;
      settings.differenceImageName = target.string();
      RunReport report;
      statuses[way] = RunComparison(settings, way == 0 ? &report : nullptr);
      FailWritesAfter(-1);
      FailRenamesWith(0);
      files[way] = ReadFile(target);
    }
    EXPECT_EQ(statuses[1], statuses[0]);
    EXPECT_GE(statuses[0], 0);
    EXPECT_TRUE(files[1] == files[0]);
    EXPECT_EQ(files[0] == old, fault == 1);
  }
}

}  // namespace
}  // namespace malvedon
