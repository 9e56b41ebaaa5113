/*
 * Turns the arguments into run settings in one pass from left to right. An argument is tried as a
 * help request, then checked for its leading "-" or "/", then read as a long option or as a letter
 * with a value. The readers write straight into the settings, so a later option replaces an
 * earlier value, while warnings and badArgument only accumulate. Checks that depend on the final
 * filter width or difference image name wait until the loop is over.
 */
#include "run/CommandLine.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace malvedon {
namespace {

// Spelled out so that the answer does not depend on the locale and a negative char is simply no
// space; std::isspace is undefined for one.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 0 to 765 in decimal digits, nothing else.
std::optional<int> ReadTolerance(const char* text) {
  // Three digits at most keep the sum below 1000, so it cannot overflow; "0005" is refused for its
  // length alone. Empty text, as from "--check=", is refused too.
  if (*text == '\0' || std::strlen(text) > 3) return std::nullopt;
  int value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return std::nullopt;
    value = value * 10 + (*text - '0');
  }
  if (value > 765) return std::nullopt;
  return value;
}

bool EndsWithIgnoringCase(const std::string& name, const char* ending) {
  const std::size_t n = std::strlen(ending);
  // Without this test the unsigned size() - n below would wrap round for a short name.
  if (name.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    // Only the name is folded, and only A to Z, so `ending` must be given in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

// Only these exact words ask for the usage text: any other argument whose
// letter is "h" or "?" is an unknown option and ignored, so that a typing
// error cannot turn a run into a status 0.
bool IsHelpRequest(const char* arg) {
  for (const char* help : {"-h", "/h", "-?", "/?", "--help"}) {
    if (std::strcmp(arg, help) == 0) return true;
  }
  return false;
}

// Applies the option `letter` with its value; false for a letter that is no
// option.
bool ReadShortOption(char letter, const char* value, RunSettings& settings) {
  switch (letter) {
    case '1':
      settings.firstImageName = value;
      // An empty value has no dot either, so "-1" alone names the file ".bmp".
      AppendDefaultExtension(settings.firstImageName);
      return true;
    case '2':
      settings.secondImageName = value;
      AppendDefaultExtension(settings.secondImageName);
      return true;
    case 'd':
      settings.differenceImageName = value;
      AppendDefaultExtension(settings.differenceImageName);
      settings.writeDifference = true;
      return true;
    case 'b':
      settings.filterWidth = ParseDecimal(value);
      // Kept beside the number so that WarnOfFilterWidth can compare what was written with what
      // was read.
      settings.filterWidthText = value;
      return true;
    case 'm':
      // Only the first character counts: "-m:25" turns the pre-filter on, and a later "-m:1" or
      // "-m" turns it off again.
      settings.preFilter = value[0] == '2';
      return true;
    case 's':
      settings.showStatus = true;
      return true;
    default:
      return false;
  }
}

// The long options: extensions that change nothing unless given.
void ReadLongOption(const char* arg, RunSettings& settings) {
  if (std::strcmp(arg, "--json") == 0) {
    settings.json = true;
  } else if (std::strcmp(arg, "--verbose") == 0) {
    settings.verbose = true;
  } else if (std::strcmp(arg, "--version") == 0) {
    settings.showVersion = true;
  } else if (std::strcmp(arg, "--no-prompt") == 0) {
    settings.noPrompt = true;
  } else if (std::strcmp(arg, "--check") == 0) {
    settings.check = true;
    settings.tolerance = 0;
  } else if (std::strncmp(arg, "--check=", 8) == 0) {
    // Set even when the tolerance cannot be read: the run is still a check, and badArgument marks
    // it as one that cannot be decided.
    settings.check = true;
    const std::optional<int> tolerance = ReadTolerance(arg + 8);
    if (tolerance) {
      settings.tolerance = *tolerance;
    } else {
      settings.badArgument = true;
      settings.warnings.push_back(std::string("'") + arg + "': the tolerance is a whole number from 0 to 765");
    }
  } else if (std::strncmp(arg, "--overlay=", 10) == 0 && arg[10] != '\0') {
    settings.writeOverlay = true;
    settings.overlayName = arg + 10;
    if (!IsPngName(settings.overlayName)) AppendDefaultExtension(settings.overlayName);
  } else if (std::strcmp(arg, "--read-v4") == 0) {
    settings.readV4 = true;
  } else {
    settings.warnings.push_back("unknown option '" + std::string(arg) + "' ignored");
  }
}

// Warnings for a filter width that is not read as it is written.
void WarnOfFilterWidth(RunSettings& settings) {
  const std::string& text = settings.filterWidthText;
  if (text.empty()) return;  // no -b, or "-b" alone: no width meant
  // Takes the same path as ParseDecimal (white space, one sign, digits), so `at` ends where that
  // stopped reading. The two must change together.
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  const std::string option = "'-b:" + text + "'";
  if (at == digits) {
    settings.warnings.push_back(option + ": the filter width is not a number and reads as 0 (no filter)");
    return;
  }
  // Does not return, since the number itself may need a warning too: "4x" is reported for its "x"
  // and again for being even.
  if (at != text.size()) {
    settings.warnings.push_back(option + ": the filter width reads as " + std::to_string(settings.filterWidth) +
                                " and the rest is ignored");
  }
  const int width = settings.filterWidth;
  if (width < 0) {
    settings.warnings.push_back("filter width " + std::to_string(width) +
                                " is negative: both images are blanked, so any two images measure 0");
  } else if (width > 15) {
    // Tested before evenness, so 16 is reported as filtering with 15 and not with 17.
    settings.warnings.push_back("filter width " + std::to_string(width) + " is above 15: it filters with 15");
  } else if (width % 2 == 0 && width != 0) {
    settings.warnings.push_back("filter width " + std::to_string(width) + " is even: it filters with " +
                                std::to_string(width + 1));
  }
}

}  // namespace

bool IsPngName(const std::string& name) { return EndsWithIgnoringCase(name, ".png"); }

bool HasOtherImageExtension(const std::string& name) {
  for (const char* ending : {".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp"}) {
    if (EndsWithIgnoringCase(name, ending)) return true;
  }
  return false;
}

void AppendDefaultExtension(std::string& name) {
  if (name.find('.') == std::string::npos) name += ".bmp";
}

int ParseDecimal(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  // Steps past either sign, but only "-" sets `negative`. A second sign ends the number, so "--5"
  // gives 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Unsigned arithmetic wraps round modulo 2^32 without undefined behaviour.
  std::uint32_t value = 0;
  // For example, "4294967297" is 2^32 + 1 and gives 1.
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

RunSettings ReadCommandLine(int argc, const char* const* argv) {
  RunSettings settings;
  if (argc < 2) {
    settings.showUsage = true;
    return settings;
  }
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Tested first, because "--help" would otherwise count as an unknown long option. Reading goes
    // on, so the other options still take effect.
    if (IsHelpRequest(arg)) {
      settings.showUsage = true;
      settings.showHelpSummary = settings.showHelpSummary || std::strcmp(arg, "--help") == 0;
      continue;
    }
    // An empty argument also ends here, so arg[1] below is at worst the terminating zero.
    if (arg[0] != '-' && arg[0] != '/') {
      settings.warnings.push_back("argument '" + std::string(arg) +
                                  "' ignored: options start with '-' or '/'");
      continue;
    }
    const char letter = arg[1];
    if (letter == '-' && arg[0] == '-') {
      ReadLongOption(arg, settings);
      continue;
    }
    // The third character (":" in the usage text) is skipped, whatever it is;
    // a shorter argument has an empty value.
    const char* value = std::strlen(arg) >= 3 ? arg + 3 : "";
    // "-b 3": the value went into an argument of its own, which is ignored.
    if (std::strlen(arg) == 2 && letter != '\0' && std::strchr("12db", letter) != nullptr && i + 1 < argc &&
        argv[i + 1][0] != '-' && argv[i + 1][0] != '/') {
      settings.warnings.push_back(std::string("'") + arg + " " + argv[i + 1] + "': no value was read for " + arg +
                                  " (write " + arg + ":" + argv[i + 1] + ")");
      // The option is still applied, with its empty value: "-b 3" sets the width to 0, even after
      // an earlier "-b:5".
      ReadShortOption(letter, value, settings);
      // Steps over the stray value, which would otherwise get a second warning as an ignored
      // argument.
      ++i;
      continue;
    }
    if (!ReadShortOption(letter, value, settings))
      settings.warnings.push_back("unknown option '" + std::string(arg) + "' ignored");
  }
  WarnOfFilterWidth(settings);
  if (settings.writeDifference && HasOtherImageExtension(settings.differenceImageName)) {
    settings.warnings.push_back("the difference image '" + settings.differenceImageName +
                                "' is written as a BMP file whatever its name says");
  }
  // A negative width blanks both images, so they would measure 0 and pass as the same. Tested
  // after the loop because --check and -b may come in either order.
  if (settings.check && settings.filterWidth < 0) settings.badArgument = true;
  return settings;
}

}  // namespace malvedon
