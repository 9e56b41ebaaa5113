/*
 * Checks the sentence that explains why an image cannot be converted. Each case builds a block
 * from a header and three colour masks, with no colour table or pixels, so the reason has to come
 * from those fields alone.
 */
#include "convert/ConversionRefusal.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace malvedon {
namespace {

TEST(ConversionRefusal, NamesTheRuleTheHeaderBreaks) {
  struct Case {
    std::uint16_t planes;
    std::uint16_t bits;
    std::uint32_t compression;
    std::int32_t width, height;
    std::uint32_t masks[3];
    const char* reason;
  };
  // Most rows break one rule and expect its wording. The rows that expect "out of memory or
  // drawing resources" break none: that is the answer left when the header explains nothing. Two
  // planes are refused at 32 bits but not at 8, so the same count appears with both outcomes. At
  // 24 bits, 30000 x 30000 would need 2,700,000,000 bytes, more than a signed 32-bit size can
  // hold.
  const Case cases[] = {
      {1, 2, BI_RGB, 4, 4, {}, "2 bits per pixel are not supported (1, 4, 8, 16, 24 and 32 are)"},
      {1, 64, BI_RGB, 4, 4, {}, "64 bits per pixel are not supported (1, 4, 8, 16, 24 and 32 are)"},
      {1, 24, 4, 4, 4, {}, "it holds a JPEG image (compression BI_JPEG), which is not drawn"},
      {1, 24, 5, 4, 4, {}, "it holds a PNG image (compression BI_PNG), which is not drawn"},
      {1, 32, 6, 4, 4, {}, "compression BI_ALPHABITFIELDS is not supported"},
      {1, 8, 11, 4, 4, {}, "compression 11 is not supported"},
      {1, 4, BI_RLE8, 4, 4, {}, "BI_RLE8 needs 8 bits per pixel, not 4"},
      {1, 8, BI_RLE4, 4, 4, {}, "BI_RLE4 needs 4 bits per pixel, not 8"},
      {1, 24, BI_BITFIELDS, 4, 4, {0xFF0000, 0xFF00, 0xFF}, "BI_BITFIELDS needs 16 or 32 bits per pixel, not 24"},
      {1, 8, BI_RGB, -3, 4, {}, "its width, -3, is not positive"},
      {1, 8, BI_RGB, 3, 0, {}, "its height is 0"},
      {1, 8, BI_RLE8, 4, -4, {}, "a top-down run-length image is not drawn"},
      {1, 16, BI_BITFIELDS, 4, 4, {0xF800, 0, 0x1F}, "its green colour mask is zero"},
      {1, 8, BI_RGB, 30000, 30000, {}, "it is too large to draw (30000 x 30000)"},
      {1, 8, BI_RGB, 4, 4, {}, "out of memory or drawing resources"},
      {0, 8, BI_RGB, 4, 4, {}, "it has no planes (biPlanes 0)"},
      {2, 32, BI_RGB, 4, 4, {}, "biPlanes is 2, and a 16- or 32-bit image must have one plane"},
      {2, 8, BI_RGB, 4, 4, {}, "out of memory or drawing resources"},
  };
  for (const Case& c : cases) {
    DibBlock block;
    block.bytes.resize(kInfoHeaderBytes + kMaskBytes);
    BITMAPINFOHEADER h;
    h.biSize = kInfoHeaderBytes;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biPlanes = c.planes;
    h.biBitCount = c.bits;
    h.biCompression = c.compression;
    WriteInfoHeader(block.bytes.data(), h);
    // Masks go right after the 40-byte header in red, green, blue order, so a zero at index 1 is
    // reported as green. They are written for every case, and the zeros under BI_RGB must not be
    // reported as a mask fault.
    for (int i = 0; i < 3; ++i) PutU32(block.bytes.data() + kInfoHeaderBytes + 4 * i, c.masks[i]);
    EXPECT_EQ(DescribeConversionRefusal(block), c.reason);
  }
}

}  // namespace
}  // namespace malvedon
