// The pixels of a device-dependent bitmap: 32-bit 0x00RRGGBB values, the
// screen's format, rows bottom row first. Every decoded pixel is written
// through PutPixelRun, which clips to the surface.
#pragma once

#include <algorithm>
#include <cstdint>

namespace malvedon {

struct DeviceSurface {
  std::uint32_t* pixels = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Writes the run of `count` pixels that starts at column x of row y (counted
// from the bottom): pixel k gets colorAt(k). The parts of the run outside
// the surface are left out, and colorAt is called only for the pixels
// written.
template <typename ColorAt>
void PutPixelRun(const DeviceSurface& s, std::int64_t x, std::int64_t y, std::int64_t count,
                 ColorAt colorAt) {
  if (y < 0 || y >= s.height || count <= 0) return;
  const std::int64_t first = std::max<std::int64_t>(0, -x);
  const std::int64_t last = std::min<std::int64_t>(count, s.width - x);  // one past
  std::uint32_t* row = s.pixels + y * s.width;
  for (std::int64_t k = first; k < last; ++k) row[x + k] = colorAt(k);
}

}  // namespace malvedon
