// Reading the command line into run settings.
#pragma once

#include <string>
#include <vector>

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
  bool showHelpSummary = false;  // --help: the usage text, then a summary in English
  bool showVersion = false;  // --version
  bool json = false;         // --json: a report for scripts as the run ends
  bool verbose = false;      // --verbose: why a run failed, and warnings, on standard error
  bool noPrompt = false;     // --no-prompt: no message box, no waiting for anyone
  std::string filterWidthText;  // the value the width was read from (the last -b)
  bool check = false;        // --check[=T]: the exit status says same (0), different (1) or undecided (2)
  int tolerance = 0;         // T of --check=T, 0 to 765
  bool badArgument = false;  // an argument --check cannot decide with (a warning says which)
  bool writeOverlay = false; // --overlay=FILE: a picture of the change
  std::string overlayName;
  bool readV4 = false;       // --read-v4: also read 52-, 56- and 108-byte headers
  // Arguments that were ignored or read otherwise than they may have been
  // meant, in words for --json and --verbose.
  std::vector<std::string> warnings;
};

// Appends ".bmp" when the name contains no "." at all (a dot in a directory
// part counts too).
void AppendDefaultExtension(std::string& name);

// True when the name ends in ".png", in any case.
bool IsPngName(const std::string& name);

// True when the name ends in the extension of an image format other than
// BMP (.png, .jpg, .jpeg, .gif, .tif, .tiff, .webp; any case).
bool HasOtherImageExtension(const std::string& name);

// Reads a decimal integer as atoi does: leading white space, an optional sign,
// digits up to the first non-digit; no digits give 0. Values beyond the
// 32-bit range wrap round.
int ParseDecimal(const char* text);

// Reads the options -1, -2, -d, -b, -m and -s (also introduced by "/"); the
// letter is the second character, the value starts at the fourth. Other
// arguments and letters are ignored; a later option replaces an earlier one.
// Exactly "-h", "/h", "-?", "/?" or "--help", or no argument at all, ask for
// the usage text; other arguments with the letter "h" or "?" are ignored.
// The long options --json, --verbose, --version, --no-prompt, --read-v4,
// --check[=T] and --overlay=FILE set their settings. A filter width that is
// not read as written (not a number, characters after it, even, above 15,
// negative) is recorded as a warning too.
// Ignored arguments, unknown options and a value written after a space
// ("-b 3", which reads no width) are recorded as warnings.
RunSettings ReadCommandLine(int argc, const char* const* argv);

}  // namespace malvedon
