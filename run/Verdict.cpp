/*
 * Weighs a run's report into one of three answers and maps each answer to an exit code and a word.
 */
#include "run/Verdict.h"

#include "bitmap/Status.h"
#include "run/ComparisonRun.h"

namespace malvedon {

Verdict DecideVerdict(const RunReport& report) {
  if (report.badArgument) return Verdict::kError;
  // Must come before the test for negative statuses, which would turn a size mismatch into an
  // error.
  if (report.status == kDifferenceStep + kStatusSizesDiffer) return Verdict::kDifferent;
  // A run without a measure goes on, since the raw difference may still decide.
  if (report.status < 0 && report.status != kStatusNoMeasure) return Verdict::kError;
  std::optional<int> difference;
  if (report.filterWidth) {
    difference = report.measureWithoutBorder;
  } else if (report.raw) {
    difference = report.raw->largestSum;
  }
  if (!difference) return Verdict::kError;
  // The tolerance itself still counts as same: with 3, a difference of 3 passes and 4 does not.
  return *difference <= report.tolerance ? Verdict::kSame : Verdict::kDifferent;
}

int VerdictExitCode(Verdict verdict) {
  switch (verdict) {
    case Verdict::kSame: return 0;
    case Verdict::kDifferent: return 1;
    case Verdict::kError: break;
  }
  return 2;
}

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kSame: return "same";
    case Verdict::kDifferent: return "different";
    case Verdict::kError: break;
  }
  return "error";
}

}  // namespace malvedon
