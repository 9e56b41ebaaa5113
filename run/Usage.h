// The usage text.
#pragma once

namespace malvedon {

// The usage text, each line ended by a line feed.
extern const char kUsageText[];

// Writes the usage text to standard output (text mode: a line feed becomes
// carriage return and line feed where the platform does so).
void PrintUsage();

}  // namespace malvedon
