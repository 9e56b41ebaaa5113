#include "convert/MaskedCodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace malvedon {
namespace {

// A channel's 8-bit value, worked out the long way: the mask narrowed to its
// top 8 set bits, the pixel's bits under it moved down to bit 0 and widened
// to 8 bits.
std::uint32_t ChannelValue(std::uint32_t v, std::uint32_t mask) {
  while (std::popcount(mask) > 8) mask &= mask - 1;
  if (mask == 0) return 0;
  return (((v & mask) >> std::countr_zero(mask)) << (8 - std::popcount(mask))) & 0xFF;
}

std::uint32_t ExpectedCode(std::uint32_t v, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return (ChannelValue(v, red) >> 3) << 11 | (ChannelValue(v, green) >> 2) << 5 | ChannelValue(v, blue) >> 3;
}

// Every mask of one run of bits (and 0).
std::vector<std::uint32_t> EveryRunMask() {
  std::vector<std::uint32_t> masks = {0};
  for (int width = 1; width <= 32; ++width) {
    for (int low = 0; low + width <= 32; ++low) {
      const std::uint64_t run = ((std::uint64_t{1} << width) - 1) << low;
      masks.push_back(static_cast<std::uint32_t>(run));
    }
  }
  return masks;
}

TEST(MaskedCodes, EveryRunMaskInEveryChannelGivesTheCodeOfItsTopBits) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> values = {0, 0xFFFFFFFF, 0x80000001, 0x55555555, 0xAAAAAAAA};
  for (int i = 0; i < 40; ++i) values.push_back(static_cast<std::uint32_t>(random()));
  const std::uint32_t other = 0x00FF00;  // the other channels' mask, kept fixed
  for (const std::uint32_t mask : EveryRunMask()) {
    const MaskedCodeLayout asRed = MakeMaskedCodeLayout(mask, other, other);
    const MaskedCodeLayout asGreen = MakeMaskedCodeLayout(other, mask, other);
    const MaskedCodeLayout asBlue = MakeMaskedCodeLayout(other, other, mask);
    for (const std::uint32_t v : values) {
      SCOPED_TRACE(testing::Message() << std::hex << "mask " << mask << ", pixel " << v);
      ASSERT_EQ(MaskedCode(v, asRed), ExpectedCode(v, mask, other, other));
      ASSERT_EQ(MaskedCode(v, asGreen), ExpectedCode(v, other, mask, other));
      ASSERT_EQ(MaskedCode(v, asBlue), ExpectedCode(v, other, other, mask));
    }
  }
}

TEST(MaskedCodes, BothCountersCountEveryPixelUnderItsCode) {
  // Every count across several 16-pixel blocks and their tails, from an
  // unaligned place, then a long run; masks that move channels both ways.
  struct Masks { std::uint32_t red, green, blue; };
  std::mt19937 random(11);
  std::vector<std::uint8_t> pixels(4 * 5000 + 3);
  for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(random());
  // A stretch of one colour, so that one entry gets many counts in a row.
  for (std::size_t i = 3 + 4 * 100; i < 3 + 4 * 400; ++i) pixels[i] = static_cast<std::uint8_t>(0x5A + i % 4);
  std::vector<std::uint64_t> counts;
  for (std::uint64_t n = 0; n <= 70; ++n) counts.push_back(n);
  counts.push_back(5000);
  for (const Masks m : {Masks{0xFF0000, 0x00FF00, 0x0000FF}, Masks{0xFF000000, 0x00FF0000, 0x0000FF00},
                        Masks{0x3FF00000, 0x000FFC00, 0x000003FF}, Masks{0x00000001, 0x00000006, 0x80000000},
                        Masks{0x0000F800, 0, 0x001F0000}}) {
    const MaskedCodeLayout layout = MakeMaskedCodeLayout(m.red, m.green, m.blue);
    for (const auto count : {&CountMaskedCodes32, &CountMaskedCodes32Portable}) {
      for (const std::uint64_t n : counts) {
        SCOPED_TRACE(testing::Message() << std::hex << "masks " << m.red << " " << m.green << " " << m.blue
                                        << std::dec << ", " << n << " pixels"
                                        << (count == &CountMaskedCodes32 ? "" : ", portable"));
        const std::uint8_t* first = pixels.data() + 3;
        std::vector<std::uint32_t> expected(65536, 0);
        for (std::uint64_t i = 0; i < n; ++i) {
          const std::uint8_t* p = first + 4 * i;
          const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
          ++expected[ExpectedCode(v, m.red, m.green, m.blue)];
        }
        std::vector<std::uint32_t> tables(4 * 65536, 0);
        std::uint32_t* const t[4] = {&tables[0], &tables[65536], &tables[2 * 65536], &tables[3 * 65536]};
        count(first, n, layout, t);
        std::vector<std::uint32_t> sums(65536);
        for (std::size_t k = 0; k < 65536; ++k) sums[k] = t[0][k] + t[1][k] + t[2][k] + t[3][k];
        ASSERT_EQ(sums, expected);
      }
    }
  }
}

}  // namespace
}  // namespace malvedon
