/*
 * Pins the arithmetic that turns a DIB header into row, colour table, pixel offset and image
 * sizes, and the copying of a header to and from bytes. Header builds the 40-byte headers the
 * tests start from.
 */
#include "bitmap/DibLayout.h"

#include <gtest/gtest.h>

namespace malvedon {
namespace {

BITMAPINFOHEADER Header(std::uint16_t bits, std::int32_t width, std::int32_t height,
                        std::uint32_t compression = BI_RGB, std::uint32_t clrUsed = 0) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  h.biCompression = compression;
  h.biClrUsed = clrUsed;
  return h;
}

TEST(DibLayout, RowBytesAreFourByteAligned) {
  struct Case { std::int64_t bits, width, row; };
  // Rows round up to whole 32-bit units: 5 pixels of 24 bits are 15 bytes, stored in 16, and 33
  // pixels of 1 bit need two units, 8 bytes.
  for (const Case c : {Case{24, 1, 4}, Case{24, 3, 12}, Case{24, 5, 16}, Case{24, 4, 12},
                       Case{1, 33, 8}, Case{4, 9, 8}, Case{8, 5, 8}, Case{16, 3, 8},
                       Case{32, 3, 12}, Case{24, 0, 0}}) {
    EXPECT_EQ(DibRowBytes(c.bits, c.width), c.row) << c.bits << " bits, width " << c.width;
  }
}

TEST(DibLayout, ColorCountAndTableBytes) {
  EXPECT_EQ(DibColorCount(Header(8, 1, 1)), 256);
  EXPECT_EQ(DibColorCount(Header(1, 1, 1)), 2);
  EXPECT_EQ(DibColorCount(Header(24, 1, 1)), 0);
  EXPECT_EQ(DibColorCount(Header(8, 1, 1, BI_RGB, 12)), 12);
  // A 32-bit count, of which the platform reads at most 256 entries.
  EXPECT_EQ(DibColorCount(Header(8, 1, 1, BI_RGB, 300)), 256);
  // Cut to 16 bits, these counts would be 5 and 0. The result of 256 shows that the full value is
  // compared with the limit.
  EXPECT_EQ(DibColorCount(Header(24, 1, 1, BI_RGB, 0x10005)), 256);
  EXPECT_EQ(DibColorCount(Header(4, 1, 1, BI_RGB, 0x10000)), 256);
  // The limit applies before the multiplication, giving 256 x 4 = 1024 bytes of table.
  EXPECT_EQ(DibPixelOffset(Header(4, 1, 1, BI_RGB, 0xFFFFFFFF)), 40u + 1024u);
  EXPECT_EQ(DibColorTableBytes(Header(8, 1, 1)), 1024u);
  EXPECT_EQ(DibColorTableBytes(Header(16, 1, 1, BI_BITFIELDS)), 12u);
  EXPECT_EQ(DibPixelOffset(Header(24, 1, 1)), 40u);

  BITMAPINFOHEADER core = Header(0, 1, 0);
  core.biSize = kCoreHeaderBytes;
  // A core header keeps its planes and bit count in the four bytes where the longer header has
  // biHeight, with the bit count in the upper half. Its colours take three bytes each, so 256 of
  // them make 768.
  core.biHeight = static_cast<std::int32_t>(8u << 16);  // bcBitCount 8
  EXPECT_EQ(DibColorCount(core), 256);
  EXPECT_EQ(DibColorTableBytes(core), 768u);
}

TEST(DibLayout, ImageBytesSaturateInsteadOfWrapping) {
  // About 2^44 bytes a row times 2^31 rows is near 2^75, far past 64 bits. INT32_MIN also has no
  // positive counterpart in 32 bits.
  const BITMAPINFOHEADER huge = Header(65535, INT32_MAX, INT32_MIN);
  EXPECT_EQ(DibStoredImageBytes(huge), INT64_MAX);
  EXPECT_EQ(DibStoredImageBytes(Header(24, 5, -2)), 32);
}

TEST(DibLayout, HeaderRoundTripsThroughBytes) {
  BITMAPINFOHEADER h = Header(16, -7, 9, BI_BITFIELDS, 3);
  h.biXPelsPerMeter = -1;
  h.biClrImportant = 0xDEADBEEF;
  std::uint8_t bytes[kInfoHeaderBytes];
  WriteInfoHeader(bytes, h);
  const BITMAPINFOHEADER back = ReadInfoHeader(bytes);
  EXPECT_EQ(back.biWidth, -7);
  EXPECT_EQ(back.biCompression, BI_BITFIELDS);
  EXPECT_EQ(back.biXPelsPerMeter, -1);
  EXPECT_EQ(back.biClrImportant, 0xDEADBEEFu);
}

}  // namespace
}  // namespace malvedon
