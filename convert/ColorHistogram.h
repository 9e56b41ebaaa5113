// The 5-6-5 colour histogram behind popularity palettes: one bin for each
// 16-bit colour code, counted up as pixels are seen, then sorted so that the
// most frequent colours come first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bitmap/MemoryBlock.h"

namespace malvedon {

// One histogram bin: how often its colour was seen (saturating at 65535) and
// the colour's code. Code layout: bits 15..11 red, 10..5 green, 4..0 blue.
struct ColorBin {
  std::uint16_t count = 0;
  std::uint16_t code = 0;
};

inline constexpr std::uint32_t kColorBinCount = 65536;
inline constexpr std::uint16_t kMaxBinCount = 65535;

// 65536 bins in one block.
struct ColorHistogram {
  std::vector<ColorBin> bins;
};

// A new histogram whose bin i has code i and count 0; none when its block
// cannot be allocated.
std::optional<ColorHistogram> NewColorHistogram();

// The histogram's kColorBinCount bins, in their current order.
inline ColorBin* HistogramBins(ColorHistogram& histogram) { return histogram.bins.data(); }

// Counts one pixel: the bin of the colour's 5-6-5 code goes up by 1 unless it
// already holds 65535. The bins must still be in code order (nothing picked
// yet).
inline void AddToHistogram(ColorHistogram& histogram, std::uint8_t blue, std::uint8_t green,
                           std::uint8_t red) {
  const std::uint32_t code = (std::uint32_t{red} >> 3) << 11 | (std::uint32_t{green} >> 2) << 5 |
                             (std::uint32_t{blue} >> 3);
  ColorBin& bin = HistogramBins(histogram)[code];
  if (bin.count != kMaxBinCount) ++bin.count;
}

// Orders the bins by count, largest first, bins of equal count in ascending
// code order (only the first `n` places are sorted; the rest follow in no
// order), and writes the colours of the first `n` (at most 65536) into
// `entries` as RGBQUADs (blue, green, red; the fourth byte is left as it
// is). Each colour is its code widened back to 8 bits per channel with the
// low bits zero. Does nothing when `n` is below 1.
void PickPopularColors(ColorHistogram& histogram, std::uint8_t* entries, std::int64_t n);

}  // namespace malvedon
