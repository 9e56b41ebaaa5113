// Widening packed pixels to 24-bit ones sixteen at a time with the
// processor's 256-bit vectors: 16-bit pixels of the two common layouts
// (5-5-5 and 5-6-5, blue in the low bits) and 4-bit palette indices; with
// 512-bit byte permutes, 16-bit pixels thirty-two at a time and 1-, 4- and
// 8-bit palette indices sixty-four at a time.
#pragma once

#include <array>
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

// Writes the colours of the first of `count` 4-bit indices at `in` (two a
// byte, the high half first) as blue, green, red bytes at `out`, sixteen at
// a time, from `colors` (16 entries, 0x00RRGGBB). Returns how many pixels it
// did: a multiple of 16, 0 on a processor without 256-bit vectors. Exactly
// 3 bytes per pixel done are written and 1 byte per 2 pixels done read.
std::int64_t WidenFourBitPixels(const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
                                const std::uint32_t* colors);

// Writes the colours of the first of `count` 1-bit indices at `in` (eight a
// byte, the highest bit first) as blue, green, red bytes at `out`,
// sixty-four at a time, from `colors` (2 entries, 0x00RRGGBB). Returns how
// many pixels it did: a multiple of 64, 0 on a processor without 512-bit
// byte permutes. Exactly 3 bytes per pixel done are written and 1 byte per
// 8 pixels done read.
std::int64_t WidenOneBitPixels(const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
                               const std::uint32_t* colors);

// Writes the colours of the first of `count` 8-bit indices at `in` as blue,
// green, red bytes at `out`, sixty-four at a time: index i's bytes are
// channels[0][i], channels[1][i], channels[2][i]. Returns how many pixels
// it did: a multiple of 64, 0 on a processor without 512-bit byte
// permutes. Exactly 3 bytes per pixel done are written and 1 byte per pixel
// done read.
std::int64_t WidenEightBitPixels(const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
                                 const std::array<std::array<std::uint8_t, 256>, 3>& channels);

}  // namespace malvedon
