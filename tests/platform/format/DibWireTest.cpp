// The wire format: little-endian fields at their offsets, the header read and
// written field by field, stored rows' length, and the platform's step over a
// stored run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/format/DibWire.h"

namespace malvedon {
namespace {

TEST(DibWire, HeaderFieldsAreLittleEndianAtTheirOffsets) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  // As two's complement -3 is 0xFFFFFFFD, so its first stored byte is 0xFD and its last 0xFF. The
  // height's four bytes all differ, so a swapped order shows: 0x04 must come first and 0x01 last.
  h.biWidth = -3;
  h.biHeight = 0x01020304;
  h.biPlanes = 0x0506;
  h.biBitCount = 24;
  h.biCompression = BI_BITFIELDS;
  h.biSizeImage = 0xA1B2C3D4;
  h.biXPelsPerMeter = -1;
  h.biYPelsPerMeter = 7;
  h.biClrUsed = 256;
  h.biClrImportant = 0x80000000;
  // The buffer starts as 0xEE throughout, a pattern no field of h holds, so a field the writer
  // skipped would read back wrong instead of passing by luck.
  std::vector<std::uint8_t> bytes(kInfoHeaderBytes, 0xEE);
  WriteInfoHeader(bytes.data(), h);
  EXPECT_EQ(bytes[kBiWidthOffset], 0xFD);
  EXPECT_EQ(bytes[kBiWidthOffset + 3], 0xFF);
  EXPECT_EQ(bytes[kBiHeightOffset], 0x04);
  EXPECT_EQ(bytes[kBiHeightOffset + 3], 0x01);
  EXPECT_EQ(bytes[kBiPlanesOffset], 0x06);
  EXPECT_EQ(bytes[kBiSizeImageOffset], 0xD4);
  EXPECT_EQ(bytes[kBiClrImportantOffset + 3], 0x80);
  // Reading back alone would also pass if writer and reader shared a wrong offset or byte order;
  // the single bytes checked above rule that out for the fields they cover.
  const BITMAPINFOHEADER back = ReadInfoHeader(bytes.data());
  EXPECT_EQ(back.biSize, h.biSize);
  EXPECT_EQ(back.biWidth, h.biWidth);
  EXPECT_EQ(back.biHeight, h.biHeight);
  EXPECT_EQ(back.biPlanes, h.biPlanes);
  EXPECT_EQ(back.biBitCount, h.biBitCount);
  EXPECT_EQ(back.biCompression, h.biCompression);
  EXPECT_EQ(back.biSizeImage, h.biSizeImage);
  EXPECT_EQ(back.biXPelsPerMeter, h.biXPelsPerMeter);
  EXPECT_EQ(back.biYPelsPerMeter, h.biYPelsPerMeter);
  EXPECT_EQ(back.biClrUsed, h.biClrUsed);
  EXPECT_EQ(back.biClrImportant, h.biClrImportant);
}

TEST(DibWire, StoredRowsAndStoredRunsAreSizedAsThePlatformSizesThem) {
  struct Row {
    std::int64_t bits, width, bytes;
  };
  // Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit need 5 bytes and take 8, 3 pixels
  // of 24 bits need 9 and take 12. A row of no width takes none.
  for (const Row r : {Row{1, 1, 4}, Row{1, 32, 4}, Row{1, 33, 8}, Row{4, 9, 8}, Row{8, 5, 8}, Row{24, 3, 12},
                      Row{24, 5, 16}, Row{32, 7, 28}, Row{24, 0, 0}}) {
    EXPECT_EQ(DibRowBytes(r.bits, r.width), r.bytes) << r.bits << " bits, width " << r.width;
  }
  struct Run {
    std::uint8_t pixels;
    bool nibbles;
    std::uint32_t bytes, step;
  };
  // The step is the bytes rounded up to even, taken in 8 bits.
  for (const Run r : {Run{3, false, 3, 4}, Run{4, false, 4, 4}, Run{254, false, 254, 254}, Run{255, false, 255, 0},
                      Run{3, true, 2, 2}, Run{5, true, 3, 4}, Run{255, true, 128, 128}}) {
    // Two nibbles share a byte and an odd one takes a byte of its own: 5 pixels fill 3 bytes and
    // step 4, 255 fill 128 and step 128. The pixel count is printed through int, since a
    // std::uint8_t would print as a character.
    EXPECT_EQ(StoredRunBytes(r.pixels, r.nibbles), r.bytes) << int{r.pixels} << (r.nibbles ? " nibbles" : "");
    EXPECT_EQ(StoredRunStep(r.pixels, r.nibbles), r.step) << int{r.pixels} << (r.nibbles ? " nibbles" : "");
  }
}

}  // namespace
}  // namespace malvedon
