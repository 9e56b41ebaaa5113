#include "compare/DiffImages.h"

#include <algorithm>
#include <cstdlib>

#include "bitmap/Status.h"

namespace malvedon {
namespace {

// Checks a 24-bit block and locates it; the status is kStatusOk when usable.
int CheckImage(const ImageSlot& slot, DibParts& parts) {
  if (!slot.block) return kStatusNoInput;
  std::optional<DibParts> located = LocateDibParts(*slot.block);
  if (!located || located->header.biSize == kCoreHeaderBytes) return kStatusNotAccessible;
  if (located->header.biBitCount != 24) return kStatusNot24Bit;
  parts = *located;
  return kStatusOk;
}

}  // namespace

int DiffImages(const ImageSlot& first, ImageSlot& second) {
  if (!first.block || !second.block) return kStatusNoInput;
  DibParts a;
  DibParts b;
  int status = CheckImage(first, a);
  if (status == kStatusOk) status = CheckImage(second, b);
  if (status != kStatusOk) return status;
  if (a.header.biWidth != b.header.biWidth || a.header.biHeight != b.header.biHeight)
    return kStatusSizesDiffer;

  const std::int64_t width = a.header.biWidth;
  const std::int64_t height = a.header.biHeight;
  if (width <= 0 || height <= 0) return kStatusNothingToCompare;
  const std::uint64_t stride = static_cast<std::uint64_t>(DibRowBytes(24, width));
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(height);
  if (a.pixelBytes < imageBytes || b.pixelBytes < imageBytes) return kStatusNotAccessible;

  const std::uint8_t* pa = PixelsOf(*first.block, a);
  std::uint8_t* pb = PixelsOf(*second.block, b);
  int maxDiff = 0;
  int minDiff = 1000;
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* ra = pa + static_cast<std::uint64_t>(row) * stride;
    std::uint8_t* rb = pb + static_cast<std::uint64_t>(row) * stride;
    int rowMax = 0;
    int rowMin = 1000;
    for (std::int64_t x = 0; x < 3 * width; x += 3) {
      const int d = std::abs(ra[x] - rb[x]) + std::abs(ra[x + 1] - rb[x + 1]) +
                    std::abs(ra[x + 2] - rb[x + 2]);
      rowMax = std::max(rowMax, d);
      rowMin = std::min(rowMin, d);
      const auto grey = static_cast<std::uint8_t>(d / 3);
      rb[x] = grey;
      rb[x + 1] = grey;
      rb[x + 2] = grey;
    }
    maxDiff = std::max(maxDiff, rowMax);
    minDiff = std::min(minDiff, rowMin);
  }
  return maxDiff - minDiff;
}

}  // namespace malvedon
