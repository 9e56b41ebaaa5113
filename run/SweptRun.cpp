/*
 * Takes a loaded pair through filters, difference and save in one pass, or declines before
 * touching anything. A start that fails names its step, which becomes the status. Otherwise
 * finishing gives the status, and the second slot's block is saved as the difference image.
 */
#include "run/SweptRun.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bitmap/BmpWriter.h"
#include "bitmap/Status.h"
#include "compare/FilteredDifference.h"
#include "run/ComparisonRun.h"

namespace malvedon {
namespace {

// The step's offset is added to the one out-of-memory code, so the status tells which filter
// failed.
int StepStatus(SweepStep step) {
  switch (step) {
    case SweepStep::kFirstFilter: return kStatusNoFilterMemory + kFirstImageStep;
    case SweepStep::kSecondFilter: return kStatusNoFilterMemory + kSecondImageStep;
    default: return kStatusNoFilterMemory + kFinalFilterStep;
  }
}

}  // namespace

bool RunSweptSteps(const RunSettings& settings, ImageSlot& first, ImageSlot& second, int& status) {
  // Both blocks are tested before the check dereferences them, so an empty slot also returns
  // false.
  if (settings.filterWidth == 0 || !first.block || !second.block ||
      !CanSweepFilteredDifference(*first.block, *second.block, settings.filterWidth))
    return false;
  FilteredDifference sweep;
  SweepStep failed = SweepStep::kNone;
  if (!StartFilteredDifference(sweep, *first.block, *second.block, settings.filterWidth, failed)) {
    status = StepStatus(failed);
  } else {
    status = FinishFilteredDifference(sweep);
    // A failed save leaves the status as it is, but is said on standard
    // error, as the steps one by one say it.
    if (settings.writeDifference) {
      std::string reason;
      WriteOutcome outcome = WriteOutcome::kUntouched;
      SaveBmpFile(settings.differenceImageName, &*second.block, &reason, &outcome);
      TellFailedSave("difference image", settings.differenceImageName, outcome, reason);
    }
  }
  // The save reads the second block, so the release has to follow it.
  ReleaseImageSlot(first);
  ReleaseImageSlot(second);
  return true;
}

}  // namespace malvedon
