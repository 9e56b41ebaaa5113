// The sample image of the conversion tests in every source format, and the
// checks of a conversion's result.
#pragma once

#include <cstdint>

#include "TestFiles.h"

namespace malvedon::test {

// A block holding the packed DIB of `f` (a 40-byte header, masks, table,
// pixels), biSizeImage the pixel bytes given unless set.
DibBlock MakeBlock(const BmpFields& f);

// Three u32 colour masks: red, green, blue.
Bytes Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b);

// Two entries: 0 is (red 10, green 20, blue 30), 1 is (red 200, green 100, blue 50).
extern const Bytes kTwoColors;

// The 3 x 2 image every source shows: top row 1 0 1, bottom row 0 1 1, in
// the two colours above. As a 24-bit pixel array, bottom row first.
Bytes ExpectedPixels();

// The 24-bit pixels a 16-bit source of the two colours widens to.
Bytes ExpectedPixels16();

// The sample image as a source of `bits` bits and `compression`.
BmpFields Source(std::uint16_t bits, std::uint32_t compression);

// Fails the test unless no device context, bitmap or palette is left alive.
void ExpectNothingLeftOnTheDevice();

// Fails the test unless `block` is a 24-bit BI_RGB image with a 40-byte
// header, `width` x `height`, holding exactly `pixels`.
void Expect24BitBlock(const DibBlock& block, std::int32_t width, std::int32_t height, const Bytes& pixels);

}  // namespace malvedon::test
