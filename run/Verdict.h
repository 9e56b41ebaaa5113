// The answer of --check: are the two images the same within a tolerance?
#pragma once

#include "run/RunReport.h"

namespace malvedon {

enum class Verdict { kSame, kDifferent, kError };

// Same when the images differ by at most the report's tolerance: with a
// filter width, the measure without the border; without one, the largest
// raw difference of a pixel. Different when they differ by more, or in size.
// Error when the run could not decide: a failed step, or an argument --check
// cannot decide with (a bad tolerance, a negative filter width).
Verdict DecideVerdict(const RunReport& report);

// 0, 1 and 2 for same, different and error.
int VerdictExitCode(Verdict verdict);

// "same", "different" and "error".
const char* VerdictName(Verdict verdict);

}  // namespace malvedon
