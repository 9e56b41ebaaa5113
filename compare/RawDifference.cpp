/*
 * Walks both pixel arrays in step, once the headers agree on size and the rows fit, and gathers
 * the count and the maximum in one pass.
 */
#include "compare/RawDifference.h"

#include <algorithm>
#include <cstdlib>

#include "bitmap/Status.h"

namespace malvedon {

std::optional<RawDifference> MeasureRawDifference(const DibBlock& first, const DibBlock& second) {
  Pixels24 a, b;
  if (Locate24BitPixels(first, a) != kStatusOk || Locate24BitPixels(second, b) != kStatusOk) return std::nullopt;
  if (a.width != b.width || a.height != b.height || !a.rowsFit || !b.rowsFit) return std::nullopt;
  const std::uint8_t* pa = first.bytes.data() + a.offset;
  const std::uint8_t* pb = second.bytes.data() + b.offset;
  const auto width = static_cast<std::uint64_t>(a.width);
  const auto height = static_cast<std::uint64_t>(a.height);
  // One stride serves both images, since 24-bit rows of equal width are padded alike.
  const std::uint64_t stride = a.stride;
  RawDifference d;
  d.totalPixels = width * height;
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* ra = pa + y * stride;
    const std::uint8_t* rb = pb + y * stride;
    for (std::uint64_t k = 0; k < 3 * width; k += 3) {
      // Pixels (10, 20, 30) and (12, 20, 25) give 2 + 0 + 5 = 7; the sum is zero only when all
      // three channels match.
      const int sum = std::abs(ra[k] - rb[k]) + std::abs(ra[k + 1] - rb[k + 1]) + std::abs(ra[k + 2] - rb[k + 2]);
      d.changedPixels += sum != 0;
      d.largestSum = std::max(d.largestSum, sum);
    }
  }
  return d;
}

}  // namespace malvedon
