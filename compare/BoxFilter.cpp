#include "compare/BoxFilter.h"

#include <algorithm>

#include "bitmap/Status.h"

namespace malvedon {

int NormalizeFilterWidth(int width) {
  if (width % 2 == 0) ++width;
  return std::min(width, 15);
}

int BoxFilterImage(ImageSlot& slot, int width) {
  if (!slot.block) return kStatusNoInput;
  const int n = NormalizeFilterWidth(width);
  std::optional<DibBlock> snapshot = DuplicateDibBlock(*slot.block);
  if (!snapshot) return kStatusNotAccessible;
  std::optional<DibParts> parts = LocateDibParts(*slot.block);
  if (!parts || parts->header.biSize == kCoreHeaderBytes) return kStatusNotAccessible;
  if (parts->header.biBitCount != 24) return kStatusNot24Bit;
  const std::int64_t w = parts->header.biWidth;
  const std::int64_t h = parts->header.biHeight;
  if (w <= 0 || h <= 0) return 0;
  const std::int64_t stride = DibRowBytes(24, w);
  if (parts->pixelBytes < static_cast<std::uint64_t>(stride * h)) return kStatusNotAccessible;

  const std::uint8_t* src = PixelsOf(*snapshot, *parts);
  std::uint8_t* dst = PixelsOf(*slot.block, *parts);
  const int half = n / 2;
  const int area = n * n;
  int best = 0;
  for (std::int64_t i = 0; i < h; ++i) {
    for (std::int64_t j = 0; j < w; ++j) {
      int sum[3] = {0, 0, 0};
      for (int k = 0; k < n; ++k) {
        for (int l = 0; l < n; ++l) {
          const std::int64_t x = j + k - half;
          const std::int64_t y = i + l - half;
          for (int c = 0; c < 3; ++c)
            sum[c] += (x < 0 || x >= w || y < 0 || y >= h) ? 127 : src[y * stride + 3 * x + c];
        }
      }
      int total = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = sum[c] / area;
        dst[i * stride + 3 * j + c] = static_cast<std::uint8_t>(v);
        total += v;
      }
      best = std::max(best, total);
    }
  }
  return best;
}

}  // namespace malvedon
