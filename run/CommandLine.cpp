#include "run/CommandLine.h"

#include <cstdint>
#include <cstring>

namespace malvedon {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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
      return true;
    case 'm':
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
  } else if (std::strcmp(arg, "--read-v4") == 0) {
    settings.readV4 = true;
  } else {
    settings.warnings.push_back("unknown option '" + std::string(arg) + "' ignored");
  }
}

}  // namespace

void AppendDefaultExtension(std::string& name) {
  if (name.find('.') == std::string::npos) name += ".bmp";
}

int ParseDecimal(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Unsigned arithmetic wraps round modulo 2^32 without undefined behaviour.
  std::uint32_t value = 0;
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
    if (IsHelpRequest(arg)) {
      settings.showUsage = true;
      settings.showHelpSummary = settings.showHelpSummary || std::strcmp(arg, "--help") == 0;
      continue;
    }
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
      settings.warnings.push_back("'" + std::string(arg) + " " + argv[i + 1] + "': no value was read for " + arg +
                                  " (write " + arg + ":" + argv[i + 1] + ")");
      ReadShortOption(letter, value, settings);
      ++i;
      continue;
    }
    if (!ReadShortOption(letter, value, settings))
      settings.warnings.push_back("unknown option '" + std::string(arg) + "' ignored");
  }
  return settings;
}

}  // namespace malvedon
