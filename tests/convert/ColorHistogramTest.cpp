/*
 * Checks a histogram that counts 24-bit colours in bins numbered by their 16-bit 5-6-5 code, and
 * the palette entries picked from it. The tests feed it colours in blue, green, red order, then
 * either read the bins directly or have the most frequent ones written out as four-byte entries.
 */
#include "convert/ColorHistogram.h"

#include <gtest/gtest.h>

#include <array>

namespace malvedon {
namespace {

TEST(ColorHistogram, NewHistogramHasEveryCodeOnceAndNoCounts) {
  std::optional<ColorHistogram> histogram = NewColorHistogram();
  ASSERT_TRUE(histogram);
  ASSERT_EQ(histogram->bins.size() * sizeof(ColorBin), 4u * kColorBinCount);
  const ColorBin* bins = HistogramBins(*histogram);
  for (std::uint32_t i = 0; i < kColorBinCount; ++i) {
    // Asserting, not expecting, stops at the first wrong bin instead of reporting thousands.
    ASSERT_EQ(bins[i].code, i);
    ASSERT_EQ(bins[i].count, 0);
  }
}

TEST(ColorHistogram, NoHistogramWhenMemoryIsShort) {
  FailNthAllocation(1);
  EXPECT_FALSE(NewColorHistogram());
  // Zero ends the injected failure, so it cannot reach a later test.
  FailNthAllocation(0);
}

TEST(ColorHistogram, ColorsAreCountedUnderTheir565Code) {
  struct Case { std::uint8_t blue, green, red; std::uint16_t code; };
  // Blue and red lose their low three bits and green its low two, so 7, 3, 7 still falls in code 0
  // while 8 or 4 is the first step up. The last case works out to 0x5000 + 0x01A0 + 0x0002 =
  // 0x51A2.
  for (const Case c : {Case{0, 0, 0, 0}, Case{7, 3, 7, 0}, Case{8, 0, 0, 0x0001},
                       Case{0, 4, 0, 0x0020}, Case{0, 0, 8, 0x0800}, Case{255, 255, 255, 0xFFFF},
                       Case{0x12, 0x34, 0x56, (0x56 >> 3) << 11 | (0x34 >> 2) << 5 | 0x12 >> 3}}) {
    std::optional<ColorHistogram> histogram = NewColorHistogram();
    ASSERT_TRUE(histogram);
    AddToHistogram(*histogram, c.blue, c.green, c.red);
    AddToHistogram(*histogram, c.blue, c.green, c.red);
    EXPECT_EQ(HistogramBins(*histogram)[c.code].count, 2) << "code " << c.code;
  }
}

TEST(ColorHistogram, CountsSaturateAt65535) {
  std::optional<ColorHistogram> histogram = NewColorHistogram();
  ASSERT_TRUE(histogram);
  // Ten more than a 16-bit count can hold: one that wrapped would read 9.
  for (int i = 0; i < 65535 + 10; ++i) AddToHistogram(*histogram, 255, 255, 255);
  AddToHistogram(*histogram, 0, 0, 0);
  EXPECT_EQ(HistogramBins(*histogram)[0xFFFF].count, 65535);
  EXPECT_EQ(HistogramBins(*histogram)[0].count, 1);
}

TEST(ColorHistogram, PopularColorsComeMostFrequentFirst) {
  std::optional<ColorHistogram> histogram = NewColorHistogram();
  ASSERT_TRUE(histogram);
  for (int i = 0; i < 3; ++i) AddToHistogram(*histogram, 255, 255, 255);  // code 0xFFFF
  for (int i = 0; i < 5; ++i) AddToHistogram(*histogram, 0x40, 0x84, 0x18);
  AddToHistogram(*histogram, 0, 0, 0x80);

  std::array<std::uint8_t, 6 * 4> entries;
  // The filler shows which bytes are written: the fourth of each entry and all of the sixth must
  // keep it.
  entries.fill(0x77);
  // Five entries are asked for but only three colours were counted, so ties at zero fill the rest.
  // 255 comes back as 248 or 252 because the dropped low bits return as zeros.
  PickPopularColors(*histogram, entries.data(), 5);
  const std::array<std::uint8_t, 6 * 4> expected = {
      0x40, 0x84, 0x18, 0x77,  // five times (blue, green, red)
      248,  252,  248,  0x77,  // three times
      0,    0,    0x80, 0x77,  // once
      0,    0,    0,    0x77,  // empty bins, in code order: code 0,
      8,    0,    0,    0x77,  // code 1
      0x77, 0x77, 0x77, 0x77,  // past n: untouched
  };
  EXPECT_EQ(entries, expected);
}

TEST(ColorHistogram, PickingNothingLeavesEntriesAlone) {
  std::optional<ColorHistogram> histogram = NewColorHistogram();
  ASSERT_TRUE(histogram);
  AddToHistogram(*histogram, 1, 2, 3);
  std::array<std::uint8_t, 4> entry = {9, 9, 9, 9};
  PickPopularColors(*histogram, entry.data(), 0);
  PickPopularColors(*histogram, entry.data(), -3);
  EXPECT_EQ(entry, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
}

}  // namespace
}  // namespace malvedon
