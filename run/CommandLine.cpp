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
      continue;
    }
    if (arg[0] != '-' && arg[0] != '/') continue;
    const char letter = arg[1];
    // The third character (":" in the usage text) is skipped, whatever it is;
    // a shorter argument has an empty value.
    const char* value = std::strlen(arg) >= 3 ? arg + 3 : "";
    switch (letter) {
      case '1':
        settings.firstImageName = value;
        AppendDefaultExtension(settings.firstImageName);
        break;
      case '2':
        settings.secondImageName = value;
        AppendDefaultExtension(settings.secondImageName);
        break;
      case 'd':
        settings.differenceImageName = value;
        AppendDefaultExtension(settings.differenceImageName);
        settings.writeDifference = true;
        break;
      case 'b':
        settings.filterWidth = ParseDecimal(value);
        break;
      case 'm':
        settings.preFilter = value[0] == '2';
        break;
      case 's':
        settings.showStatus = true;
        break;
      default:
        break;
    }
  }
  return settings;
}

}  // namespace malvedon
