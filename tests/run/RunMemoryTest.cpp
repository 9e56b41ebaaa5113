// A run weighs each large step against the room the process has: with less
// room than a step needs, that step fails as it fails without memory, and
// with the room every step needs, the run is the run without the check.
#include "run/RunMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/memory/AvailableMemory.h"
#include "run/ComparisonRun.h"
#include "run/JsonReport.h"

namespace malvedon {
namespace {

struct Outcome {
  int status = 0;
  RunReport report;
};

Outcome RunWithRoom(const RunSettings& settings, std::optional<std::uint64_t> room) {
  const std::optional<std::uint64_t> previous = SetAvailableMemoryBytes(room);
  Outcome o;
  o.status = RunComparison(settings, &o.report);
  o.report.status = o.status;
  SetAvailableMemoryBytes(previous);
  return o;
}

// The reason a step was refused for memory, wherever the run puts it: the
// failure, a warning, or why the overlay was not written.
std::string MemoryReason(const RunReport& report) {
  std::vector<std::string> texts = report.warnings;
  texts.push_back(report.failureReason);
  texts.push_back(report.overlayError);
  for (const std::string& text : texts) {
    if (text.find("not enough memory") != std::string::npos) return text;
  }
  return "";
}

// The bytes a reason says were needed ("needs 71.6 MB"), rounded up as it
// may have been rounded down.
std::uint64_t NeededIn(const std::string& reason) {
  const std::size_t at = reason.find("needs ");
  if (at == std::string::npos) return 0;
  std::size_t used = 0;
  const double value = std::stod(reason.substr(at + 6), &used);
  const bool giga = reason.compare(at + 6 + used, 3, " GB") == 0;
  return static_cast<std::uint64_t>((value + 0.05) * (giga ? 1e9 : 1e6));
}

// The order of the steps a refusal may fail: each image's read and
// conversion, then the rest of the run, which ends with its own status.
int StepOrder(int status) {
  switch (status) {
    case -110: return 0;
    case -107: return 1;
    case -210: return 2;
    case -207: return 3;
    default: return 4;
  }
}

TEST(RunMemory, EachStepThatDoesNotFitFailsAsWithoutMemoryAndARunThatFitsIsUnchanged) {
  // Files that end after their header, large enough that every image's
  // first step is weighed (bar the 8-bit image's read); the pixels they lack
  // are black.
  test::BmpFields rgb32;
  rgb32.width = 4096;
  rgb32.height = 4096;
  rgb32.bitCount = 32;
  test::BmpFields pal8 = rgb32;
  pal8.bitCount = 8;
  test::BmpFields rgb24 = rgb32;
  rgb24.width = 4800;
  rgb24.bitCount = 24;
  struct Case {
    const char* first;
    const char* second;
    const char* overlay;
    int firstRefusal;
  };
  const Case cases[] = {
      {"rgb32.bmp", "rgb32.bmp", "change.png", -110},  // every step, the copies and the picture included
      {"pal8.bmp", "rgb24.bmp", "", -107},             // the other route; sizes that differ end the run
  };
  const test::TempDir dir;
  test::WriteFile(dir.path / "rgb32.bmp", test::MakeBmpBytes(rgb32));
  test::WriteFile(dir.path / "pal8.bmp", test::MakeBmpBytes(pal8));
  test::WriteFile(dir.path / "rgb24.bmp", test::MakeBmpBytes(rgb24));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    RunSettings settings;
    settings.firstImageName = (dir.path / c.first).string();
    settings.secondImageName = (dir.path / c.second).string();
    settings.filterWidth = 15;
    settings.writeOverlay = *c.overlay != 0;
    settings.overlayName = (dir.path / c.overlay).string();
    const Outcome unchecked = RunWithRoom(settings, UINT64_MAX);

    // Each run is given the room the step refused before it needed, until
    // no step is refused.
    std::uint64_t room = 0;
    int order = 0;
    bool first = true;
    for (int runs = 0;; ++runs) {
      ASSERT_LT(runs, 12) << "every refusal gives the next run more room";
      const Outcome o = RunWithRoom(settings, room);
      const std::string reason = MemoryReason(o.report);
      if (reason.empty()) {
        EXPECT_EQ(FormatJsonReport(o.report), FormatJsonReport(unchecked.report));
        break;
      }
      SCOPED_TRACE(reason);
      if (first) {
        EXPECT_EQ(o.status, c.firstRefusal);
      }
      first = false;
      EXPECT_GE(StepOrder(o.status), order) << "steps are refused in the order the run takes them";
      order = StepOrder(o.status);
      if (order == 4) {
        EXPECT_EQ(o.status, unchecked.status) << "the rest of the run leaves out only what did not fit";
      }
      const std::uint64_t needed = NeededIn(reason);
      EXPECT_GT(needed, room);
      room = needed;
    }
  }
}

TEST(RunMemory, AStepFitsUpToTheRoomAndSmallStepsAreNotWeighed) {
  constexpr std::uint64_t kRoom = std::uint64_t{100} << 20;
  const std::optional<std::uint64_t> previous = SetAvailableMemoryBytes(kRoom);
  RunMemory exact;
  EXPECT_TRUE(exact.AdmitHeap(kRoom)) << "as much as there is room for";
  RunMemory over;
  EXPECT_FALSE(over.AdmitHeap(kRoom + 1));
  ASSERT_TRUE(over.shortfall());
  EXPECT_EQ(over.shortfall()->needed, kRoom + 1);
  EXPECT_EQ(over.shortfall()->available, kRoom);
  SetAvailableMemoryBytes(0);
  RunMemory small;
  EXPECT_TRUE(small.AdmitHeap(kMemoryCheckFromBytes - 1)) << "below the check, no room is asked for";
  RunMemory large;
  EXPECT_FALSE(large.AdmitHeap(kMemoryCheckFromBytes));
  SetAvailableMemoryBytes(previous);
}

}  // namespace
}  // namespace malvedon
