// The --json report: one JSON object describing a finished run.
#pragma once

#include <string>

#include "run/RunReport.h"

namespace malvedon {

// The report as a JSON object, ending in a line feed. Keys: status, measure,
// filter_width, first and second (file, width, height, bits, compression,
// header_size, as far as each was read), baseline, measure_without_border,
// changed_pixels, total_pixels, largest_difference, difference_file (name,
// written, error) or null, error (step, reason) or null, warnings. Values
// that were not found out are null.
std::string FormatJsonReport(const RunReport& report);

}  // namespace malvedon
