#include "convert/ColorMasks.h"

#include <bit>

namespace malvedon {

std::uint32_t CountSetBits(std::uint32_t mask) {
  return static_cast<std::uint32_t>(std::popcount(mask));
}

std::uint32_t LowestSetBit(std::uint32_t mask) {
  if (mask == 0) return kNoSetBit;
  return static_cast<std::uint32_t>(std::countr_zero(mask));
}

std::uint32_t HighestSetBit(std::uint32_t mask) {
  if (mask == 0) return kNoSetBit;
  return 31u - static_cast<std::uint32_t>(std::countl_zero(mask));
}

bool MaskIsContiguous(std::uint32_t mask) {
  const std::uint32_t high = HighestSetBit(mask);
  const std::uint32_t low = LowestSetBit(mask);
  if (high == low) return true;
  // The run from `low` up to `high`, built in 64 bits so that a run
  // reaching bit 31 does not shift past the width.
  const std::uint64_t run = ((std::uint64_t{1} << (high - low + 1)) - 1) << low;
  return run == mask;
}

}  // namespace malvedon
