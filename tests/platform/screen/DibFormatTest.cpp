// How the screen device reads a BITMAPINFO: what it refuses, and the colour
// of every stored pixel, decoded pixel by pixel or a row at a time into
// 24-bit pixels, which must agree at every width.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/screen/DibFormat.h"

namespace malvedon {
namespace {

using test::Bytes;

// A 40-byte header (and masks and table) of `f` as the device reads it.
bool Read(const test::BmpFields& f, DibFormat& format) {
  const Bytes info = test::MakePackedDib(f);
  return ReadDibFormat(info.data(), format);
}

TEST(DibFormat, RefusesWhatThePlatformDoesNotDraw) {
  std::mt19937 random(3);
  const test::BmpFields good = test::RandomBmpFields(random, 16, BI_BITFIELDS, 3, 2);
  struct Case {
    const char* what;
    void (*change)(test::BmpFields&);
    bool read;
  };
  const Case cases[] = {
      {"as it is", [](test::BmpFields&) {}, true},
      {"no planes", [](test::BmpFields& f) { f.planes = 0; }, false},
      {"two planes", [](test::BmpFields& f) { f.planes = 2; }, true},
      {"width 0", [](test::BmpFields& f) { f.width = 0; }, false},
      {"negative width", [](test::BmpFields& f) { f.width = -3; }, false},
      {"height 0", [](test::BmpFields& f) { f.height = 0; }, false},
      {"top-down", [](test::BmpFields& f) { f.height = -2; }, true},
      {"24 bits with masks", [](test::BmpFields& f) { f.bitCount = 24; }, false},
      {"a zero mask", [](test::BmpFields& f) { f.masks[4] = f.masks[5] = f.masks[6] = f.masks[7] = 0; }, false},
      {"alpha bit fields", [](test::BmpFields& f) { f.compression = BI_ALPHABITFIELDS; }, false},
      {"too many pixels", [](test::BmpFields& f) { f.width = f.height = 1 << 15; }, false},
  };
  for (const Case& c : cases) {
    test::BmpFields f = good;
    c.change(f);
    DibFormat format;
    EXPECT_EQ(Read(f, format), c.read) << c.what;
  }
  // A run-length stream is drawn whatever its planes, but not top-down.
  test::BmpFields rle = test::RandomBmpFields(random, 8, BI_RLE8, 3, 2);
  rle.planes = 0;
  DibFormat format;
  EXPECT_TRUE(Read(rle, format));
  EXPECT_EQ(format.planes, 1);
  rle.height = -2;
  EXPECT_FALSE(Read(rle, format));
}

TEST(DibFormat, RowsDecodedWholeGiveEveryPixelsOwnColour) {
  struct Kind {
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint32_t masks[3] = {};  // in place of the default masks, when given
  };
  std::mt19937 random(24);
  // 16-bit masks of 5-6-5 (the default), 5-5-5, and layouts that share some
  // of their masks with those but not all.
  for (const Kind kind : {Kind{1, BI_RGB}, Kind{4, BI_RGB}, Kind{8, BI_RGB}, Kind{16, BI_RGB}, Kind{24, BI_RGB},
                          Kind{32, BI_RGB}, Kind{16, BI_BITFIELDS},
                          Kind{16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
                          Kind{16, BI_BITFIELDS, {0x001F, 0x07E0, 0xF800}},
                          Kind{16, BI_BITFIELDS, {0xF800, 0x07C0, 0x001F}},
                          Kind{16, BI_BITFIELDS, {0x7C00, 0x03C0, 0x001F}},
                          Kind{16, BI_BITFIELDS, {0xF800, 0x07E0, 0x000F}}, Kind{32, BI_BITFIELDS}}) {
    // Every width to 40, then widths around vector blocks and chunks.
    std::vector<int> widths;
    for (int width = 1; width <= 40; ++width) widths.push_back(width);
    widths.insert(widths.end(), {63, 64, 65, 127, 128, 129, 191, 192, 193, 511, 512, 513, 1030});
    for (const int width : widths) {
      SCOPED_TRACE(std::to_string(kind.bits) + " bits, compression " + std::to_string(kind.compression) +
                   ", red mask " + std::to_string(kind.masks[0]) + ", width " + std::to_string(width));
      test::BmpFields f = test::RandomBmpFields(random, kind.bits, kind.compression, width, 1);
      if (kind.masks[0] != 0) {
        for (int i = 0; i < 3; ++i) PutU32(&f.masks[static_cast<std::size_t>(4 * i)], kind.masks[i]);
      }
      DibFormat format;
      ASSERT_TRUE(Read(f, format));
      std::vector<std::uint32_t> colors(static_cast<std::size_t>(width));
      DecodeDibRow(format, f.pixels.data(), width, colors.data());
      // Guard bytes after the row's pixels must stay.
      Bytes row24(static_cast<std::size_t>(3 * width) + 8, 0xEE);
      DecodeDibRowTo24(format, f.pixels.data(), width, row24.data());
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = colors[static_cast<std::size_t>(x)];
        const std::uint8_t* p = &row24[static_cast<std::size_t>(3 * x)];
        ASSERT_EQ((std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0], c) << "pixel " << x;
      }
      for (std::size_t k = static_cast<std::size_t>(3 * width); k < row24.size(); ++k) ASSERT_EQ(row24[k], 0xEE);
    }
  }
}

TEST(DibFormat, EncodedRowsDecodeToTheirColours) {
  std::mt19937 random(32);
  for (const std::uint16_t bits : {std::uint16_t{16}, std::uint16_t{24}, std::uint16_t{32}}) {
    for (int width = 1; width <= 9; ++width) {
      test::BmpFields f;
      f.width = width;
      f.bitCount = bits;
      f.pixels = Bytes(static_cast<std::size_t>(DibRowBytes(bits, width)));
      DibFormat format;
      ASSERT_TRUE(Read(f, format));
      ASSERT_TRUE(CanEncodeDibFormat(format));
      std::vector<std::uint32_t> colors(static_cast<std::size_t>(width)), back(colors.size());
      // 5-5-5 keeps the top five bits of each channel and widens them again.
      for (std::uint32_t& c : colors) c = (random() & 0xFFFFFF) & (bits == 16 ? 0xF8F8F8u : 0xFFFFFFu);
      Bytes row(f.pixels.size());
      EncodeDibRow(format, colors.data(), width, row.data());
      DecodeDibRow(format, row.data(), width, back.data());
      for (std::size_t x = 0; x < colors.size(); ++x) {
        const std::uint32_t expected = bits == 16 ? colors[x] | ((colors[x] >> 5) & 0x070707u) : colors[x];
        EXPECT_EQ(back[x], expected) << bits << " bits, width " << width << ", pixel " << x;
      }
    }
  }
}

}  // namespace
}  // namespace malvedon
