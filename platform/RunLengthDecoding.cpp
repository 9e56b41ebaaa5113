#include "platform/RunLengthDecoding.h"

namespace malvedon {

void DrawRunLengthStream(const DibFormat& f, const std::uint8_t* stream, std::uint64_t size,
                         const DeviceSurface& surface) {
  const bool nibbles = f.compression == BI_RLE4;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t at = 0;
  while (y < surface.height && size - at >= 2) {
    const std::uint8_t count = stream[at];
    const std::uint8_t value = stream[at + 1];
    at += 2;
    if (count > 0) {
      // An encoded run of one colour, or of two alternating ones.
      const std::uint32_t first = f.colors[nibbles ? value >> 4 : value];
      const std::uint32_t second = f.colors[nibbles ? value & 15u : value];
      if (first == second) {
        FillPixelRun(surface, x, y, count, first);
      } else {
        PutPixelRun(surface, x, y, count, [&](std::int64_t k) { return (k & 1) ? second : first; });
      }
      x += count;
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (size - at < 2) break;
      x += stream[at];
      y += stream[at + 1];
      at += 2;
    } else {  // absolute run of `value` pixels
      const std::uint64_t bytes = nibbles ? (value + 1u) / 2 : value;
      const std::uint64_t held = std::min<std::uint64_t>(bytes, size - at);
      const std::int64_t pixels = nibbles ? std::min<std::int64_t>(value, 2 * static_cast<std::int64_t>(held))
                                          : static_cast<std::int64_t>(held);
      const std::uint8_t* data = stream + at;
      if (nibbles) {
        PutPixelRun(surface, x, y, pixels,
                    [&](std::int64_t k) { return f.colors[(unsigned{data[k >> 1]} >> ((k & 1) ? 0 : 4)) & 15u]; });
      } else {
        PutPixelRun(surface, x, y, pixels, [&](std::int64_t k) { return f.colors[data[k]]; });
      }
      if (held < bytes) break;  // the stream ends inside the run
      x += value;
      at += bytes + (bytes & 1);
      if (at > size) break;  // the padding byte is the stream's last
    }
  }
}

}  // namespace malvedon
