// Text on the standard streams: control characters written out, so that a
// name cannot split a message; the bytes as given elsewhere.
#include "platform/files/ConsoleText.h"

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"

namespace malvedon {
namespace {

TEST(ConsoleText, ControlCharactersAreWrittenOut) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain name.bmp", "plain name.bmp"},
      {"new\nline", "new\\nline"},
      {"a\rb\tc", "a\\rb\\tc"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"C:\\Bilder\\B\xC3\xA4" "ckerei.bmp", "C:\\Bilder\\B\xC3\xA4" "ckerei.bmp"},  // backslashes and UTF-8 stay
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
}

#ifndef _WIN32
TEST(ConsoleText, LinesGoOutWholeAndEscaped) {
  const std::string shown = test::CaptureStandardError(
      [] {
        EXPECT_TRUE(WriteLine(stderr, "a\nb"));
        EXPECT_TRUE(WriteText(stderr, "as\ngiven\n", LineEnds::kLineFeeds));
      },
      0);
  EXPECT_EQ(shown, "a\\nb\nas\ngiven\n");
}
#endif

}  // namespace
}  // namespace malvedon
