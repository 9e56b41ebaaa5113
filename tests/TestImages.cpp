/*
 * Builds 24-bit images from a byte-producing function and turns PNG bytes back into scanlines that
 * a test can compare. The images share one layout, a 40-byte header followed by padded rows, and
 * the pixel lookup relies on it. The PNG reader walks the chunks, gathers the compressed data and
 * then inflates it in one go; problems are reported as failed expectations, so the caller still
 * gets a result.
 */
#include "TestImages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "bitmap/CreateBlankDib.h"

namespace malvedon::test {

Image MakeImage(int width, int height, const std::function<std::uint8_t(std::size_t)>& byte) {
  Image image = CreateBlankDib(width, height);
  // The index handed to the function starts at 0 on the first pixel byte, so header bytes stay as
  // created.
  for (std::size_t i = kInfoHeaderBytes; i < image->bytes.size(); ++i) image->bytes[i] = byte(i - kInfoHeaderBytes);
  return image;
}

Image MakeFilledImage(int width, int height, std::uint8_t value) {
  return MakeImage(width, height, [value](std::size_t) { return value; });
}

std::uint8_t* PixelAt(DibBlock& block, int x, int y) {
  const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
  const auto stride = static_cast<std::size_t>(DibRowBytes(24, h.biWidth));
  // With width 3 the stride is 12, so pixel (1, 2) starts at 40 + 24 + 3 = 67.
  return block.bytes.data() + kInfoHeaderBytes + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x);
}

namespace {

std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

DecodedPng DecodePng(const std::vector<std::uint8_t>& png) {
  DecodedPng d;
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(png.size() >= 8 && std::equal(kSignature, kSignature + 8, png.begin()));
  std::vector<std::uint8_t> data;
  // A chunk takes 12 bytes besides its body: length, type and CRC, four each.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = BigEndian(&png[at]);
    EXPECT_LE(at + 12 + n, png.size());
    // The expectation above does not stop the loop; without this break the body would be read past
    // the end.
    if (at + 12 + n > png.size()) break;
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::uint8_t* body = &png[at + 8];
    // The CRC covers the type and the body but not the length.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), &png[at + 4], 4 + n);
    EXPECT_EQ(BigEndian(body + n), crc) << type;
    d.chunks.push_back(type);
    if (type == "IHDR") d.header.assign(body, body + n);
    if (type == "IDAT") data.insert(data.end(), body, body + n);
    at += 12 + n;
  }
  if (d.header.size() == 13) {
    d.width = BigEndian(d.header.data());
    d.height = BigEndian(d.header.data() + 4);
  }
  // Width 2 and height 3 give 3 * (1 + 6) = 21 bytes; without a 13-byte IHDR the size is 0.
  d.scanlines.resize(static_cast<std::size_t>(d.height) * (1 + 3 * static_cast<std::size_t>(d.width)));
  uLongf size = static_cast<uLongf>(d.scanlines.size());
  EXPECT_EQ(uncompress(d.scanlines.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  EXPECT_EQ(size, d.scanlines.size());
  return d;
}

}  // namespace malvedon::test
