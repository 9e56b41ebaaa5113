// Sizes from file data saturate at the top of the range instead of wrapping.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/format/SizeArithmetic.h"

namespace malvedon {
namespace {

TEST(SizeArithmetic, ProductsAndSumsSaturateInsteadOfWrapping) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  struct Case {
    std::uint64_t a, b, product, sum;
  };
  // The cases sit on both sides of the limit: 2^32 x 2^31 is 2^63 and fits, 2^32 x 2^32 is 2^64
  // and saturates. Likewise kMax / 2 doubled gives kMax - 1, while one more doubled is just past
  // the top.
  for (const Case c : {Case{0, kMax, 0, kMax}, Case{3, 5, 15, 8}, Case{std::uint64_t{1} << 32, std::uint64_t{1} << 31,
                                                                       std::uint64_t{1} << 63, 0x180000000},
                       Case{std::uint64_t{1} << 32, std::uint64_t{1} << 32, kMax, std::uint64_t{1} << 33},
                       Case{kMax, 1, kMax, kMax}, Case{kMax / 2 + 1, 2, kMax, kMax / 2 + 3},
                       Case{kMax / 2, 2, kMax - 1, kMax / 2 + 2}}) {
    EXPECT_EQ(SaturatingMultiply(c.a, c.b), c.product) << c.a << " x " << c.b;
    // Both orders are tried because an overflow check that divides by one operand treats the two
    // differently, above all when one is 0.
    EXPECT_EQ(SaturatingMultiply(c.b, c.a), c.product) << c.b << " x " << c.a;
    EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
}

}  // namespace
}  // namespace malvedon
