#include "compare/RawDifference.h"

#include <algorithm>
#include <cstdlib>

namespace malvedon {
namespace {

// The pixels of a 24-bit block, or null when it has none it can hold.
const std::uint8_t* Pixels24(const DibBlock& block, const DibParts& parts) {
  const BITMAPINFOHEADER& h = parts.header;
  if (h.biSize == kCoreHeaderBytes || h.biBitCount != 24 || h.biWidth <= 0 || h.biHeight <= 0) return nullptr;
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(24, h.biWidth));
  if (parts.pixelBytes / stride < static_cast<std::uint64_t>(h.biHeight)) return nullptr;
  return PixelsOf(block, parts);
}

}  // namespace

std::optional<RawDifference> MeasureRawDifference(const DibBlock& first, const DibBlock& second) {
  const std::optional<DibParts> a = LocateDibParts(first);
  const std::optional<DibParts> b = LocateDibParts(second);
  if (!a || !b || a->header.biWidth != b->header.biWidth || a->header.biHeight != b->header.biHeight)
    return std::nullopt;
  const std::uint8_t* pa = Pixels24(first, *a);
  const std::uint8_t* pb = Pixels24(second, *b);
  if (pa == nullptr || pb == nullptr) return std::nullopt;

  const auto width = static_cast<std::uint64_t>(a->header.biWidth);
  const auto height = static_cast<std::uint64_t>(a->header.biHeight);
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(24, a->header.biWidth));
  RawDifference d;
  d.totalPixels = width * height;
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* ra = pa + y * stride;
    const std::uint8_t* rb = pb + y * stride;
    for (std::uint64_t k = 0; k < 3 * width; k += 3) {
      const int sum = std::abs(ra[k] - rb[k]) + std::abs(ra[k + 1] - rb[k + 1]) + std::abs(ra[k + 2] - rb[k + 2]);
      d.changedPixels += sum != 0;
      d.largestSum = std::max(d.largestSum, sum);
    }
  }
  return d;
}

}  // namespace malvedon
