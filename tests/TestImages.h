// 24-bit images built in code for the tests of the comparison steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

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

}  // namespace malvedon::test
