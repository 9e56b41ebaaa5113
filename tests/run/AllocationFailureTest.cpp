// A whole comparison run with the n-th block allocation failing, for every n:
// each run ends with the status of the step whose allocation failed, leaks
// nothing and touches nothing outside its buffers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "bitmap/BmpReader.h"
#include "bitmap/MemoryBlock.h"
#include "compare/BoxFilter.h"
#include "compare/DiffImages.h"
#include "run/ImageSlots.h"
#include "convert/ConvertDibDepth.h"
#include "run/ComparisonRun.h"

namespace malvedon {
namespace {

// How many allocations each step of a run makes, counted by performing the
// steps one by one.
struct StepAllocations {
  std::vector<std::uint64_t> counts;  // per step, in run order
  std::vector<std::set<int>> statuses;  // what a failure in that step may end with
};

void CountLoad(const std::string& name, ImageSlot& slot, int loadStatus, int convertStatus,
               int runStatus, StepAllocations& steps) {
  FailNthAllocation(0);
  slot.block = LoadBmpFile(name);
  steps.counts.push_back(FailNthAllocation(0));
  steps.statuses.push_back({loadStatus});
  ASSERT_TRUE(slot.block);
  const BITMAPINFOHEADER h = ReadInfoHeader(slot.block->bytes.data());
  if (h.biBitCount != 24 || h.biCompression != BI_RGB) {
    std::optional<DibBlock> converted = ConvertDibDepth(*slot.block, 24, BI_RGB);
    steps.counts.push_back(FailNthAllocation(0));
    // Without memory for its colour histogram a conversion falls back to the
    // halftone palette, which on a true-colour screen changes no colour.
    steps.statuses.push_back({convertStatus, runStatus});
    ASSERT_TRUE(converted);
    slot.block = std::move(converted);
  }
}

StepAllocations CountStepAllocations(const RunSettings& s, int runStatus) {
  StepAllocations steps;
  ImageSlot first;
  ImageSlot second;
  CountLoad(s.firstImageName, first, -110, -107, runStatus, steps);
  CountLoad(s.secondImageName, second, -210, -207, runStatus, steps);
  FailNthAllocation(0);
  BoxFilterImage(first.block, s.filterWidth);
  steps.counts.push_back(FailNthAllocation(0));
  steps.statuses.push_back({-109});
  BoxFilterImage(second.block, s.filterWidth);
  steps.counts.push_back(FailNthAllocation(0));
  steps.statuses.push_back({-209});
  DiffImages(first.block, second.block);
  BoxFilterImage(second.block, s.filterWidth);
  steps.counts.push_back(FailNthAllocation(0));
  steps.statuses.push_back({-409});
  return steps;
}

TEST(AllocationFailure, EveryFailedAllocationEndsWithItsStepsStatus) {
  MALVEDON_NEED_SUITE();
  const std::filesystem::path suite = test::SuiteDir();
  const std::string reference = (suite / "g" / "rgb24.bmp").string();
  const test::TempDir dir;
  for (const char* name : {"pal1.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8rle.bmp", "rgb16.bmp",
                           "rgb16-565.bmp", "rgb24.bmp", "rgb32.bmp", "rgb32bf.bmp"}) {
    const std::string image = (suite / "g" / name).string();
    for (const bool imageFirst : {true, false}) {
      SCOPED_TRACE(std::string(name) + (imageFirst ? " first" : " second"));
      RunSettings settings;
      settings.firstImageName = imageFirst ? image : reference;
      settings.secondImageName = imageFirst ? reference : image;
      settings.filterWidth = 3;
      settings.writeDifference = true;
      settings.differenceImageName = (dir.path / "difference.bmp").string();

      FailNthAllocation(0);
      const int runStatus = RunComparison(settings);
      ASSERT_GE(runStatus, 0);
      const StepAllocations steps = CountStepAllocations(settings, runStatus);

      std::uint64_t n = 0;
      for (std::size_t step = 0; step < steps.counts.size(); ++step) {
        for (std::uint64_t k = 0; k < steps.counts[step]; ++k) {
          FailNthAllocation(++n);
          const int status = RunComparison(settings);
          FailNthAllocation(0);
          EXPECT_TRUE(steps.statuses[step].count(status))
              << "allocation " << n << " (step " << step << ") failed: status " << status;
        }
      }
      EXPECT_GE(n, 7u) << "each load, filter and conversion allocates";
      // Past the last allocation nothing fails.
      FailNthAllocation(n + 1);
      EXPECT_EQ(RunComparison(settings), runStatus);
      FailNthAllocation(0);
    }
  }
}

}  // namespace
}  // namespace malvedon
