/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, replacing malformed input
 * rather than failing. Towards UTF-16, ReadUtf8Point checks and measures each sequence, and values
 * past U+FFFF are split into surrogate pairs. The other way, pairs are joined and AppendUtf8
 * encodes the result. No state outlives a call.
 */
#include "platform/files/WideText.h"

namespace malvedon {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Takes surrogates without complaint, which lets unpaired ones through. U+20AC goes out as E2 82
// AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Utf8Point ReadUtf8Point(std::string_view text, std::size_t at, bool surrogates) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  // C0 and C1 could only begin overlong forms, so they are refused here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(byte)) return {};
    value = (value << 6) | (byte & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; F4 90 80 80 gives 0x110000,
  // past the last code point.
  if (value < smallest || value > 0x10FFFF) return {};
  if (!surrogates && value >= 0xD800 && value <= 0xDFFF) return {};
  return {value, length};
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Point p = ReadUtf8Point(text, i, true);
    if (p.length == 0) {
      out += u'\uFFFD';
      // Stepping a single byte keeps valid text after a broken sequence: E2 82 41 gives two
      // U+FFFD, then "A".
      ++i;
      continue;
    }
    if (p.value >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((p.value - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((p.value - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(p.value);
    }
    i += p.length;
  }
  return out;
}

}  // namespace malvedon
