// File names and messages travel through the tool as UTF-8. Windows gives
// and takes them as UTF-16, which may hold unpaired surrogates; those travel
// as the three bytes UTF-8's pattern gives them (generalized UTF-8), so every
// name the system can hold comes back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace malvedon {

// One code point read from UTF-8 text.
struct Utf8Point {
  char32_t value = 0;
  std::size_t length = 0;  // bytes taken; 0 when `at` starts no sequence of the kind asked for
};

// The code point starting at `at` (< text.size()) when the bytes there are
// well-formed UTF-8: shortest form, at most U+10FFFF, and no surrogate
// unless `surrogates` allows them.
Utf8Point ReadUtf8Point(std::string_view text, std::size_t at, bool surrogates);

// UTF-16 as UTF-8; an unpaired surrogate becomes its own three bytes.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 (surrogates allowed) as UTF-16; each byte that starts no sequence
// becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace malvedon
