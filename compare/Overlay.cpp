/*
 * Builds the picture in two passes over a newly made 24-bit block. The first takes the rows from
 * the top, fades each pixel of the first image into the block and blends red over those whose
 * change exceeds the tolerance. The second draws the region boxes over the finished pixels. Sizes
 * and layouts are checked before either pass.
 */
#include "compare/Overlay.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bitmap/CreateBlankDib.h"
#include "bitmap/Status.h"

namespace malvedon {
namespace {

constexpr std::uint8_t kOutline[3] = {255, 0, 0};  // blue, green, red: pure blue

// Scales the distance to white rather than the value, so 255 stays 255 while 0 becomes 255 - 76 =
// 179.
std::uint8_t Faded(std::uint8_t c) { return static_cast<std::uint8_t>(255 - (255 - c) * kOverlayKeptContrast / 100); }

// Red laid over `faded` with a weight that grows with the change, from
// kOverlayWeakestRed for the smallest to 255 for the largest (765).
void PaintChange(std::uint8_t* pixel, int change) {
  // Integer division keeps the weight at 128 up to a change of 6; at 765 it is 255, which replaces
  // the faded colour entirely.
  const int weight = kOverlayWeakestRed + std::min(change, 765) * (255 - kOverlayWeakestRed) / 765;
  for (int c = 0; c < 3; ++c) {
    const int target = c == 2 ? 255 : 0;
    pixel[c] = static_cast<std::uint8_t>((pixel[c] * (255 - weight) + target * weight + 127) / 255);
  }
}

}  // namespace

std::optional<DibBlock> DrawOverlay(const DibBlock& first, const ChangeMeasure& measure, int tolerance,
                                    const ChangedAreas& areas) {
  Pixels24 source;
  if (Locate24BitPixels(first, source) != kStatusOk || !source.rowsFit) return std::nullopt;
  const std::optional<ChangeRows> rows = LocateChangeRows(measure);
  if (!rows || rows->width != source.width || rows->height != source.height) return std::nullopt;
  if (source.width > INT32_MAX || source.height > INT32_MAX) return std::nullopt;
  std::optional<DibBlock> out =
      CreateBlankDib(static_cast<std::int32_t>(source.width), static_cast<std::int32_t>(source.height));
  if (!out) return std::nullopt;
  Pixels24 target;
  if (Locate24BitPixels(*out, target) != kStatusOk) return std::nullopt;
  std::vector<std::uint16_t> changes;
  try {
    changes.resize(static_cast<std::size_t>(source.width));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  const std::int64_t width = source.width;
  const std::int64_t height = source.height;
  const std::uint8_t* in = first.bytes.data() + source.offset;
  std::uint8_t* pixels = out->bytes.data() + target.offset;
  auto at = [&](std::int64_t x, std::int64_t y) {  // y counted from the top
    // Rows are stored bottom-up: with height 10, the top row y = 0 is stored row 9.
    return pixels + static_cast<std::uint64_t>(height - 1 - y) * target.stride + 3 * static_cast<std::uint64_t>(x);
  };
  for (std::int64_t y = 0; y < height; ++y) {
    ReadChangeRow(*rows, y, changes.data());
    const std::uint8_t* from = in + static_cast<std::uint64_t>(height - 1 - y) * source.stride;
    std::uint8_t* to = at(0, y);
    for (std::int64_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) to[3 * x + c] = Faded(from[3 * x + c]);
      const int change = changes[static_cast<std::size_t>(x)];
      if (change > tolerance) PaintChange(to + 3 * x, change);
    }
  }

  // Each box one pixel outside its region, as far as the image reaches.
  auto plot = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::copy(kOutline, kOutline + 3, at(x, y));
  };
  // The boxes come last because the row loop would paint over them.
  for (const ChangedRegion& r : areas.regions) {
    // A box with x 5 and width 3 covers columns 5 to 7, so its sides fall on 4 and 8.
    const std::int64_t left = r.box.x - 1, right = r.box.x + r.box.width;
    const std::int64_t top = r.box.y - 1, bottom = r.box.y + r.box.height;
    // The clamp only bounds the loop; plot drops a side that lies off the image, such as left = -1
    // for a box at x 0.
    for (std::int64_t x = std::max<std::int64_t>(left, 0); x <= std::min(right, width - 1); ++x) {
      plot(x, top);
      plot(x, bottom);
    }
    for (std::int64_t y = std::max<std::int64_t>(top, 0); y <= std::min(bottom, height - 1); ++y) {
      plot(left, y);
      plot(right, y);
    }
  }
  return out;
}

}  // namespace malvedon
