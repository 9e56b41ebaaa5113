// 24-bit images built in code for the tests of the comparison steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/DibBlock.h"

namespace malvedon::test {

// An image as the comparison takes it: a block, or none.
using Image = std::optional<DibBlock>;

// A 24-bit block of a 40-byte header and rows at their stored stride; every
// byte of the pixel array, row padding included, is byte(i), i counted from
// the start of the pixel array.
Image MakeImage(int width, int height, const std::function<std::uint8_t(std::size_t)>& byte);

// The same with every pixel-array byte `value`.
Image MakeFilledImage(int width, int height, std::uint8_t value);

// The first byte (blue) of pixel (x, y), y counted in stored row order, of a
// 24-bit block with a 40-byte header.
std::uint8_t* PixelAt(DibBlock& block, int x, int y);
inline std::uint8_t* PixelAt(Image& image, int x, int y) { return PixelAt(*image, x, y); }

// A PNG file as the tool writes it (8-bit RGB, filter type 0), read back
// with zlib: the chunk types in order, IHDR's fields and the scanlines, each
// a filter byte and red, green, blue per pixel. Each chunk's CRC is checked
// (a failed expectation otherwise).
struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> header;  // IHDR's 13 bytes
  std::vector<std::uint8_t> scanlines;
  std::vector<std::string> chunks;
  // Pixel (x, y), y from the top: red, green, blue.
  const std::uint8_t* Pixel(std::uint32_t x, std::uint32_t y) const {
    return scanlines.data() + y * (1 + 3 * static_cast<std::size_t>(width)) + 1 + 3 * x;
  }
};
DecodedPng DecodePng(const std::vector<std::uint8_t>& png);

}  // namespace malvedon::test
