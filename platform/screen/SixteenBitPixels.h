// Widening 16-bit pixels of the two common layouts (5-5-5 and 5-6-5, blue in
// the low bits) to 24-bit ones with the processor's vector instructions.
#pragma once

#include <cstdint>

namespace malvedon {

// The layouts the vector path knows.
enum class SixteenBitLayout { k555, k565 };

// Widens the first pixels of the `count` little-endian 16-bit pixels at `in`
// to blue, green, red bytes at `out`, sixteen at a time, each channel as its
// top bits repeated below it (5 bits: x << 3 | x >> 2; 6 bits: x << 2 |
// x >> 4). Returns how many pixels it did: a multiple of 16, 0 on a
// processor without 256-bit vectors. Exactly 3 bytes per pixel done are
// written; the rest is the caller's.
std::int64_t WidenSixteenBitPixels(const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
                                   SixteenBitLayout layout);

}  // namespace malvedon
