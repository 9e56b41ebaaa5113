// Sizes worked out from file data: products and sums that saturate at the
// top of the 64-bit range instead of wrapping, so that a size too large for
// any limit stays too large when compared with one.
#pragma once

#include <cstdint>

namespace malvedon {

constexpr std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

constexpr std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace malvedon
