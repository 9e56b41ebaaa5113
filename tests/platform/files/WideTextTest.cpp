// Names between the tool's UTF-8 and the UTF-16 of Windows: every UTF-16
// name, unpaired surrogates included, comes back unchanged.
#include "platform/files/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace malvedon {
namespace {

TEST(WideText, EveryUtf16NameRoundTrips) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {u"a.bmp", "a.bmp"},
      {u"\u0101", "\xC4\x81"},
      {u"\u0394\u03bf", "\xCE\x94\xCE\xBF"},
      {u"\u56fe", "\xE5\x9B\xBE"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\U00010000", "\xF0\x90\x80\x80"},  // the first pair
      {u"\uFFFF\u0080\u07FF\u0800", "\xEF\xBF\xBF\xC2\x80\xDF\xBF\xE0\xA0\x80"},
      {std::u16string(1, char16_t{0xD800}), "\xED\xA0\x80"},          // an unpaired high surrogate
      {std::u16string{char16_t{0xDC00}, u'x'}, "\xED\xB0\x80x"},      // an unpaired low surrogate
      {std::u16string{char16_t{0xDBFF}, char16_t{0xDFFF}}, "\xF4\x8F\xBF\xBF"},  // the last pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
  }
}

TEST(WideText, BytesThatStartNoSequenceBecomeReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("B\xE4" "ckerei"), u"B\uFFFD" "ckerei");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                  // cut short
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");        // overlong
  EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // past U+10FFFF
}

TEST(WideText, StrictReadingRefusesSurrogates) {
  EXPECT_EQ(ReadUtf8Point("\xED\xA0\x80", 0, true).length, 3u);
  EXPECT_EQ(ReadUtf8Point("\xED\xA0\x80", 0, false).length, 0u);
  EXPECT_EQ(ReadUtf8Point("\xED\x9F\xBF", 0, false).value, U'\uD7FF');
  EXPECT_EQ(ReadUtf8Point("\xEE\x80\x80", 0, false).value, U'\uE000');
  EXPECT_EQ(ReadUtf8Point("x\xC4\x81", 1, false).length, 2u);
  EXPECT_EQ(ReadUtf8Point("\x80", 0, true).length, 0u);       // a continuation byte alone
  EXPECT_EQ(ReadUtf8Point(std::string_view("\xC4\x81", 1), 0, true).length, 0u) << "never past the text";
}

}  // namespace
}  // namespace malvedon
