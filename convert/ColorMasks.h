// Helpers on the 32-bit colour masks of BI_BITFIELDS images: how many bits a
// mask has, where it starts and ends, and whether it is one run of bits.
#pragma once

#include <cstdint>

namespace malvedon {

// Returned by LowestSetBit and HighestSetBit for a mask with no bit set.
inline constexpr std::uint32_t kNoSetBit = 255;

// The number of set bits among the 32.
std::uint32_t CountSetBits(std::uint32_t mask);

// The smallest i (0 to 31) with bit i set; kNoSetBit when `mask` is 0.
std::uint32_t LowestSetBit(std::uint32_t mask);

// The largest i (31 down to 0) with bit i set; kNoSetBit when `mask` is 0.
std::uint32_t HighestSetBit(std::uint32_t mask);

// True when the set bits of `mask` form a single run: every bit between the
// highest and the lowest set bit is set. A single bit and 0 count as one run.
bool MaskIsContiguous(std::uint32_t mask);

}  // namespace malvedon
