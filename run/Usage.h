// The usage text.
#pragma once

namespace malvedon {

// The usage text, each line ended by a line feed.
extern const char kUsageText[];

// Writes the usage text to standard output (text mode: a line feed becomes
// carriage return and line feed where the platform does so).
void PrintUsage();

// What --help adds after the usage text: every option and the exit statuses,
// in English.
extern const char kHelpSummary[];

// The name, the version of the usage text and which drawing services the
// build renders with, one line.
extern const char kVersionText[];

}  // namespace malvedon
