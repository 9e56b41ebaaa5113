#include "convert/ColorHistogram.h"

#include <algorithm>

namespace malvedon {

static_assert(sizeof(ColorBin) == 4, "the histogram is 65536 bins of 4 bytes: 256 KiB");

std::optional<ColorHistogram> NewColorHistogram() {
  ColorHistogram histogram;
  if (!AllocateZeroedArray(histogram.bins, kColorBinCount)) return std::nullopt;
  for (std::uint32_t i = 0; i < kColorBinCount; ++i) histogram.bins[i].code = static_cast<std::uint16_t>(i);
  return histogram;
}

void PickPopularColors(ColorHistogram& histogram, std::uint8_t* entries, std::int64_t n) {
  if (n < 1) return;
  ColorBin* bins = HistogramBins(histogram);
  const std::int64_t picked = std::min<std::int64_t>(n, kColorBinCount);
  // Only the first `picked` places of the order are used, so only they are
  // sorted; the order is total, so the result is that of a full sort.
  std::partial_sort(bins, bins + picked, bins + kColorBinCount, [](const ColorBin& a, const ColorBin& b) {
    return a.count != b.count ? a.count > b.count : a.code < b.code;
  });
  for (std::int64_t i = 0; i < picked; ++i) {
    const std::uint32_t k = bins[i].code;
    std::uint8_t* entry = entries + 4 * i;
    entry[0] = static_cast<std::uint8_t>(k << 3);           // blue
    entry[1] = static_cast<std::uint8_t>((k >> 3) & 0xFC);  // green
    entry[2] = static_cast<std::uint8_t>((k >> 8) & 0xF8);  // red
  }
}

}  // namespace malvedon
