// One comparison run: load, pre-filter, difference, final filter, save.
#pragma once

#include "platform/files/WholeFileWrite.h"
#include "run/CommandLine.h"
#include "run/RunReport.h"

namespace malvedon {

// Step offsets added to a failing operation's own status.
inline constexpr int kFirstImageStep = -100;
inline constexpr int kSecondImageStep = -200;
inline constexpr int kDifferenceStep = -300;
inline constexpr int kFinalFilterStep = -400;
// Status of a successful run that takes no measure (no filter width).
inline constexpr int kStatusNoMeasure = -405;

// Performs the run the settings describe and returns its status: the largest
// channel sum of the filtered difference image (0 to 765), kStatusNoMeasure,
// or the failing step's status plus its step offset. The difference image is
// saved when asked for, unless an earlier step failed; a failed save does not
// change the status, but is reported on standard error. `report`, when
// given, is filled with what the run found (RunReport); without it the run
// does no work beyond its steps.
int RunComparison(const RunSettings& settings, RunReport* report = nullptr);

// Says on standard error what a save that failed left behind (`what`:
// "difference image" or "overlay"): not written, or damaged part way.
// Nothing for a save that was written.
void TellFailedSave(const char* what, const std::string& name, WriteOutcome outcome, const std::string& reason);

}  // namespace malvedon
