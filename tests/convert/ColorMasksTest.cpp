/*
 * Checks the bit helpers for colour masks: how many bits are set, where the lowest and highest
 * lie, and whether they form a single run.
 */
#include "convert/ColorMasks.h"

#include <gtest/gtest.h>

namespace malvedon {
namespace {

TEST(ColorMasks, BitCountsAndEnds) {
  struct Case { std::uint32_t mask, count, lowest, highest; };
  // A zero mask has no ends, so both report kNoSetBit, which as 255 cannot be mistaken for a bit
  // number from 0 to 31. 0x07E0 has six bits, 5 to 10.
  for (const Case c : {Case{0, 0, kNoSetBit, kNoSetBit}, Case{1, 1, 0, 0},
                       Case{0x80000000, 1, 31, 31}, Case{0xFFFFFFFF, 32, 0, 31},
                       Case{0xF800, 5, 11, 15}, Case{0x07E0, 6, 5, 10},
                       Case{0x3FF00000, 10, 20, 29}, Case{0x80000001, 2, 0, 31}}) {
    EXPECT_EQ(CountSetBits(c.mask), c.count) << std::hex << c.mask;
    EXPECT_EQ(LowestSetBit(c.mask), c.lowest) << std::hex << c.mask;
    EXPECT_EQ(HighestSetBit(c.mask), c.highest) << std::hex << c.mask;
  }
  EXPECT_EQ(kNoSetBit, 255u);
}

TEST(ColorMasks, ContiguousMeansOneRunOfBits) {
  struct Case { std::uint32_t mask; bool contiguous; };
  // Zero passes as contiguous, so a caller must test for an empty mask separately. 0x0660 fails
  // because bits 5-6 and 9-10 are two runs.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{0x80000000, true}, Case{0xFFFFFFFF, true},
                       Case{0xFFFFFFFE, true}, Case{0x7FFFFFFF, true}, Case{0xF800, true},
                       Case{0x000003FF, true}, Case{0x5, false}, Case{0xF00F, false},
                       Case{0x80000001, false}, Case{0xFFFEFFFF, false}, Case{0x0660, false}}) {
    EXPECT_EQ(MaskIsContiguous(c.mask), c.contiguous) << std::hex << c.mask;
  }
}

}  // namespace
}  // namespace malvedon
