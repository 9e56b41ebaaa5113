// The pixels of a device-dependent bitmap. The screen's colours are 24 bits
// (0x00RRGGBB); the device keeps them as the rows of a 24-bit DIB: blue,
// green, red per pixel, rows bottom row first, each padded with zeros to a
// multiple of 4 bytes, so that reading them back at 24 bits is a copy.
// Every decoded pixel is written inside a run that ClipRun has cut to the
// surface, or, written the fast way, inside a block that BlockForRun has
// found inside the store.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace malvedon {

struct DeviceSurface {
  std::uint8_t* bits = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;  // bytes of one row
};

// The part of a run of pixels that lies on a surface: `count` pixels
// (0 when none does) from the run's pixel `skipped`, the first of them at
// `start`.
struct ClippedRun {
  std::uint8_t* start = nullptr;
  std::int64_t skipped = 0;
  std::int64_t count = 0;
};

// Cuts the run of `count` pixels that starts at column x of row y (counted
// from the bottom) to the surface.
inline ClippedRun ClipRun(const DeviceSurface& s, std::int64_t x, std::int64_t y, std::int64_t count) {
  ClippedRun run;
  if (y < 0 || y >= s.height || count <= 0) return run;
  const std::int64_t first = std::max<std::int64_t>(0, -x);
  const std::int64_t last = std::min<std::int64_t>(count, s.width - x);  // one past
  if (first >= last) return run;
  run.start = s.bits + y * s.stride + 3 * (x + first);
  run.skipped = first;
  run.count = last - first;
  return run;
}

// Where a block of `blockBytes` bytes written from the first pixel of the
// run of `count` pixels at column x of row y starts in the store, for a fast
// way of writing short runs whole: when the run lies inside its row and the
// whole block inside the store. -1 otherwise: the run goes through ClipRun.
inline std::int64_t BlockForRun(const DeviceSurface& s, std::int64_t x, std::int64_t y, std::int64_t count,
                                std::int64_t blockBytes) {
  if (x < 0 || count <= 0 || x + count > s.width || y < 0 || y >= s.height) return -1;
  const std::int64_t offset = y * s.stride + 3 * x;
  return offset + blockBytes <= s.height * s.stride ? offset : -1;
}

// Writes the run of `count` pixels that starts at column x of row y: pixel k
// gets colorAt(k), a 0x00RRGGBB colour. The parts of the run outside the
// surface are left out, and colorAt is called only for the pixels written.
template <typename ColorAt>
void PutPixelRun(const DeviceSurface& s, std::int64_t x, std::int64_t y, std::int64_t count,
                 ColorAt colorAt) {
  const ClippedRun run = ClipRun(s, x, y, count);
  std::uint8_t* p = run.start;
  std::int64_t k = run.skipped;
  const std::int64_t last = run.skipped + run.count;
  if constexpr (std::endian::native == std::endian::little) {
    // Four bytes per pixel, the fourth (0) overwritten by the next pixel;
    // the run's last pixel is written as three.
    for (; k + 1 < last; ++k, p += 3) {
      const std::uint32_t c = colorAt(k) & 0xFFFFFFu;
      std::memcpy(p, &c, 4);
    }
  }
  for (; k < last; ++k, p += 3) {
    const std::uint32_t c = colorAt(k);
    p[0] = static_cast<std::uint8_t>(c);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c >> 16);
  }
}

// Writes `count` pixels of one colour (0x00RRGGBB) from column x of row y,
// clipped like PutPixelRun.
inline void FillPixelRun(const DeviceSurface& s, std::int64_t x, std::int64_t y, std::int64_t count,
                         std::uint32_t color) {
  const ClippedRun run = ClipRun(s, x, y, count);
  std::uint8_t* p = run.start;
  std::int64_t n = run.count;
  color &= 0xFFFFFFu;
  if constexpr (std::endian::native == std::endian::little) {
    // Two pixels per eight-byte store, whose last two bytes the next store
    // overwrites; three or more pixels left leave room for it.
    const std::uint64_t pattern = color | std::uint64_t{color} << 24 | std::uint64_t{color} << 48;
    for (; n >= 3; n -= 2, p += 6) std::memcpy(p, &pattern, 8);
  }
  for (; n > 0; --n, p += 3) {
    p[0] = static_cast<std::uint8_t>(color);
    p[1] = static_cast<std::uint8_t>(color >> 8);
    p[2] = static_cast<std::uint8_t>(color >> 16);
  }
}

}  // namespace malvedon
