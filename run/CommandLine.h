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
  bool readV4 = false;       // --read-v4: also read 52-, 56- and 108-byte headers
  // Arguments that were ignored or read otherwise than they may have been
  // meant, in words for --json and --verbose.
  std::vector<std::string> warnings;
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
// The long options --json, --verbose, --version, --no-prompt and --read-v4
// set their flags.
// Ignored arguments, unknown options and a value written after a space
// ("-b 3", which reads no width) are recorded as warnings.
RunSettings ReadCommandLine(int argc, const char* const* argv);

}  // namespace malvedon
