/*
 * Turns the kernel's memory texts into numbers and works out the room they leave, opening no file
 * itself: the Posix reader loads each text and passes it in. CgroupPathIn returns a view into its
 * caller's text, so that buffer must outlive the result. Numbers too large for 64 bits saturate
 * instead of wrapping, and text that does not parse gives none, which is distinct from a figure of
 * zero. A figure set through the test hook is returned before the system is asked.
 */
#include "platform/memory/AvailableMemory.h"

#include <algorithm>

namespace malvedon {
namespace {

std::optional<std::uint64_t> g_availableForTests;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of `text`, saturating; none when it starts
// with no digit.
std::optional<std::uint64_t> LeadingNumber(std::string_view text, std::size_t& used) {
  std::uint64_t value = 0;
  used = 0;
  while (used < text.size() && IsDigit(text[used])) {
    const auto digit = static_cast<std::uint64_t>(text[used] - '0');
    // Tested before multiplying, so nothing wraps; once at UINT64_MAX the value stays there while
    // the remaining digits are still consumed.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    ++used;
  }
  if (used == 0) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t AvailableMemoryBytes() {
  if (g_availableForTests) return *g_availableForTests;
  return SystemAvailableMemoryBytes();
}

std::optional<std::uint64_t> SetAvailableMemoryBytes(std::optional<std::uint64_t> bytes) {
  const std::optional<std::uint64_t> previous = g_availableForTests;
  g_availableForTests = bytes;
  return previous;
}

std::optional<std::string_view> CgroupPathIn(std::string_view text, bool unified) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // hierarchy-ID:controller-list:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    // Only the first two colons split the line, so a path may hold colons of its own.
    const std::string_view path = line.substr(second + 1);
    if (unified) {
      if (id == "0" && controllers.empty()) return path;
      continue;
    }
    for (std::string_view rest = controllers; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      if (rest.substr(0, comma) == "memory") return path;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> FieldIn(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, name.size()) != name) continue;
    line.remove_prefix(name.size());
    // Passes over a longer name that merely begins with this one: "Swap" does not match "SwapFree:
    // 5 kB".
    if (line.empty() || (line[0] != ':' && line[0] != ' ' && line[0] != '\t')) continue;
    if (line[0] == ':') line.remove_prefix(1);
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    std::size_t used = 0;
    const std::optional<std::uint64_t> value = LeadingNumber(line, used);
    // The first line with the name decides; without a number there, later lines are not tried.
    if (!value) return std::nullopt;
    line.remove_prefix(used);
    while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    if (line.substr(0, 2) == "kB") return *value > UINT64_MAX / 1024 ? UINT64_MAX : *value * 1024;
    return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> LimitIn(std::string_view text) {
  std::size_t used = 0;
  const std::optional<std::uint64_t> value = LeadingNumber(text, used);
  if (!value) return std::nullopt;
  for (const char c : text.substr(used)) {
    // "4096\n" gives 4096, but "4096 kB" gives none.
    if (c != '\n' && c != ' ') return std::nullopt;
  }
  return value;
}

std::uint64_t CgroupRoom(std::uint64_t limit, std::uint64_t usage, std::uint64_t fileCache) {
  // Both minimums keep the unsigned subtractions from wrapping: limit 100, usage 80, cache 30
  // leave 50; usage 120 without cache leaves 0.
  const std::uint64_t used = usage - std::min(usage, fileCache);
  return limit - std::min(limit, used);
}

}  // namespace malvedon
