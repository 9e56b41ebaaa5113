/*
 * Builds one small two-colour picture in each source format, together with the 24-bit bytes its
 * conversion must give. Fields from Source are packed by MakeBlock, and the converted block is
 * judged by Expect24BitBlock. The index rows in Source and the colour order in ExpectedPixels
 * describe the same picture, so they have to change together.
 */
#include "ConversionSamples.h"

#include <gtest/gtest.h>

#include "platform/screen/ScreenDevice.h"

namespace malvedon::test {

const Bytes kTwoColors = {30, 20, 10, 0, 50, 100, 200, 0};

DibBlock MakeBlock(const BmpFields& f) { return DibBlock{MakePackedDib(f)}; }

Bytes Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  Bytes m(12);
  PutU32(&m[0], r);
  PutU32(&m[4], g);
  PutU32(&m[8], b);
  return m;
}


// Three pixels take 9 bytes, so each row ends in three zero bytes to reach 12.
Bytes ExpectedPixels() {
  const Bytes c0 = {30, 20, 10};
  const Bytes c1 = {50, 100, 200};
  Bytes p;
  for (const Bytes* c : {&c0, &c1, &c1}) p.insert(p.end(), c->begin(), c->end());
  p.push_back(0);
  p.push_back(0);
  p.push_back(0);
  for (const Bytes* c : {&c1, &c0, &c1}) p.insert(p.end(), c->begin(), c->end());
  p.push_back(0);
  p.push_back(0);
  p.push_back(0);
  return p;
}

BmpFields Source(std::uint16_t bits, std::uint32_t compression) {
  BmpFields f;
  f.width = 3;
  f.height = 2;
  f.bitCount = bits;
  f.compression = compression;
  const std::uint8_t bottom[3] = {0, 1, 1};
  const std::uint8_t top[3] = {1, 0, 1};
  if (bits <= 8) {
    f.clrUsed = 2;
    f.table = kTwoColors;
  }
  // Adding 100 keeps compression codes apart from bit counts: BI_RLE8 is 1 and would otherwise
  // meet the 1-bit case.
  switch (compression == BI_RGB ? bits : 100 + compression) {
    case 1:
      // The leftmost pixel is the highest bit: 0x60 starts with 0 1 1 and 0xA0 with 1 0 1.
      f.pixels = {0x60, 0, 0, 0, 0xA0, 0, 0, 0};
      break;
    case 4:
      f.pixels = {0x01, 0x10, 0, 0, 0x10, 0x10, 0, 0};
      break;
    case 8:
      f.pixels = {0, 1, 1, 0, 1, 0, 1, 0};
      break;
    case 100 + BI_RLE8:
      // A run of one 0, a run of two 1s, end of line, then three stored indices with a byte that
      // evens their count, and end of bitmap.
      f.pixels = {1, 0, 2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1};
      break;
    case 100 + BI_RLE4:
      f.pixels = {1, 0x00, 2, 0x11, 0, 0, 0, 3, 0x10, 0x10, 0, 1};
      break;
    case 16:
    case 100 + BI_BITFIELDS:
    case 32: {
      // 16 bits: 5-5-5 values whose widening gives back the two colours
      // only approximately, so 16-bit sources use colours of 5-bit steps.
      for (const std::uint8_t* row : {bottom, top}) {
        for (int x = 0; x < 3; ++x) {
          const std::uint8_t* c = &kTwoColors[4 * row[x]];
          if (bits == 16) {
            // For the second colour, 200, 100, 50 become 25, 12, 6, packed as 0x6586 and stored
            // low byte first.
            const std::uint32_t v = ((c[2] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[0] >> 3);
            f.pixels.push_back(static_cast<std::uint8_t>(v));
            f.pixels.push_back(static_cast<std::uint8_t>(v >> 8));
          } else {
            f.pixels.insert(f.pixels.end(), {c[0], c[1], c[2], 0x77});
          }
        }
        if (bits == 16) f.pixels.insert(f.pixels.end(), {0, 0});
      }
      if (compression == BI_BITFIELDS)
        f.masks = bits == 16 ? Masks(0x7C00, 0x03E0, 0x001F) : Masks(0xFF0000, 0xFF00, 0xFF);
      break;
    }
  }
  return f;
}

// Repeats the top three bits of each 5-bit value below it: 200 gives 200 | 6 = 206, and 100 gives
// 96 | 3 = 99. Zero padding stays zero.
Bytes ExpectedPixels16() {
  Bytes p = ExpectedPixels();
  for (std::uint8_t& v : p) {
    const std::uint32_t x = v & 0xF8u;
    v = static_cast<std::uint8_t>(x | (x >> 5));
  }
  return p;
}

void ExpectNothingLeftOnTheDevice() {
  const ScreenDeviceCounts left = CountScreenDeviceObjects();
  EXPECT_EQ(left.deviceContexts, 0u);
  EXPECT_EQ(left.bitmaps, 0u);
  EXPECT_EQ(left.palettes, 0u);
}

void Expect24BitBlock(const DibBlock& block, std::int32_t width, std::int32_t height, const Bytes& pixels) {
  // Stops this helper before a short block is read as a header; the calling test itself goes on.
  ASSERT_GE(block.bytes.size(), kInfoHeaderBytes);
  const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
  EXPECT_EQ(h.biSize, kInfoHeaderBytes);
  EXPECT_EQ(h.biWidth, width);
  EXPECT_EQ(h.biHeight, height);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biSizeImage, static_cast<std::uint64_t>(DibStoredImageBytes(h)));
  EXPECT_EQ(block.bytes.size(), kInfoHeaderBytes + h.biSizeImage);
  EXPECT_EQ(Bytes(block.bytes.begin() + kInfoHeaderBytes, block.bytes.end()), pixels);
}

}  // namespace malvedon::test
