// Reading the command line into run settings.
#pragma once

#include <string>

namespace malvedon {

struct RunSettings {
  std::string firstImageName;
  std::string secondImageName;
  std::string differenceImageName;
  bool writeDifference = false;
  int filterWidth = 0;
  bool preFilter = false;    // -m:2
  bool showStatus = false;   // -s: print the full status as the run ends
  bool showUsage = false;    // no argument, or a help request
};

// Appends ".bmp" when the name contains no "." at all (a dot in a directory
// part counts too).
void AppendDefaultExtension(std::string& name);

// Reads a decimal integer as atoi does: leading white space, an optional sign,
// digits up to the first non-digit; no digits give 0. Values beyond the
// 32-bit range wrap round.
int ParseDecimal(const char* text);

// Reads the options -1, -2, -d, -b, -m and -s (also introduced by "/"); the
// letter is the second character, the value starts at the fourth. Other
// arguments and letters are ignored; a later option replaces an earlier one.
// Exactly "-h", "/h", "-?", "/?" or "--help", or no argument at all, ask for
// the usage text; other arguments with the letter "h" or "?" are ignored.
RunSettings ReadCommandLine(int argc, const char* const* argv);

}  // namespace malvedon
