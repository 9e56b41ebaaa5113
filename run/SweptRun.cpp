#include "run/SweptRun.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bitmap/BmpWriter.h"
#include "bitmap/Status.h"
#include "compare/FilteredDifference.h"
#include "platform/files/ConsoleText.h"
#include "run/ComparisonRun.h"

namespace malvedon {
namespace {

// The second block as the sweep makes it: header, rows and what follows
// them.
struct MadeDifference {
  FilteredDifference* sweep = nullptr;
  std::uint64_t pixelOffset = 0;
  std::uint64_t blockBytes = 0;
};

// MadePart's `make`: sweeps on until the first `wanted` bytes of the block
// are final. The header and colour table are final from the start, a row's
// padding and the bytes after the last row are those of the second image as
// read, and a row is final once the sweep has stored it.
std::uint64_t MakeDifferenceBytes(void* context, std::uint64_t wanted) {
  const MadeDifference& made = *static_cast<const MadeDifference*>(context);
  const FilteredDifference& s = *made.sweep;
  if (wanted <= made.pixelOffset) return made.pixelOffset;
  const std::uint64_t rows = std::min(s.height, (wanted - made.pixelOffset + s.stride - 1) / s.stride);
  const std::uint64_t done = AdvanceFilteredDifference(*made.sweep, rows);
  return done == s.height ? made.blockBytes : made.pixelOffset + done * s.stride;
}

int StepStatus(SweepStep step) {
  switch (step) {
    case SweepStep::kFirstFilter: return kStatusNoFilterMemory + kFirstImageStep;
    case SweepStep::kSecondFilter: return kStatusNoFilterMemory + kSecondImageStep;
    default: return kStatusNoFilterMemory + kFinalFilterStep;
  }
}

}  // namespace

bool RunSweptSteps(const RunSettings& settings, ImageSlot& first, ImageSlot& second, int& status) {
  if (settings.filterWidth == 0 || !first.block || !second.block ||
      !CanSweepFilteredDifference(*first.block, *second.block, settings.filterWidth))
    return false;
  FilteredDifference sweep;
  SweepStep failed = SweepStep::kNone;
  if (!StartFilteredDifference(sweep, *first.block, *second.block, settings.filterWidth, failed)) {
    status = StepStatus(failed);
  } else {
    if (settings.writeDifference) {
      const DibBlock& block = *second.block;
      MadeDifference made{&sweep, static_cast<std::uint64_t>(sweep.second - block.bytes.data()),
                                block.bytes.size()};
      std::string reason;
      if (SaveBmpFileAsMade(settings.differenceImageName, &block, MakeDifferenceBytes,
                            &made, &reason) == 0) {
        WriteLine(stderr,
                  "malvedon: difference image not written to '" + settings.differenceImageName + "': " + reason);
      }
    }
    // A failed save leaves the status as it is: the rest of the sweep
    // still makes the measure.
    status = FinishFilteredDifference(sweep);
  }
  ReleaseImageSlot(first);
  ReleaseImageSlot(second);
  return true;
}

}  // namespace malvedon
