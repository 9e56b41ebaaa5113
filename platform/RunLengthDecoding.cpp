#include "platform/RunLengthDecoding.h"

namespace malvedon {

void DrawRunLengthStream(const DibFormat& f, const std::uint8_t* stream, std::uint64_t size,
                         const DeviceSurface& surface) {
  const bool nibbles = f.compression == BI_RLE4;
  std::int64_t x = 0;
  std::int64_t y = 0;
  // The open segment of the row: from where the row or the last delta began
  // to after the last run. End of line, end of bitmap and a delta close it;
  // a stream that stops any other way drops it, its pixels left black, as
  // the platform does.
  std::int64_t segmentStart = 0;
  bool closed = false;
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
      segmentStart = 0;
    } else if (value == 1) {  // end of bitmap
      closed = true;
      break;
    } else if (value == 2) {  // delta: closes the segment even when its two bytes are missing
      segmentStart = x;
      if (size - at < 2) break;
      x += stream[at];
      y += stream[at + 1];
      at += 2;
      segmentStart = x;
    } else {  // absolute run of `value` pixels
      const std::uint64_t bytes = nibbles ? (value + 1u) / 2 : value;
      // A run whose pixels the stream does not hold ends the decoding
      // without drawing any of them.
      if (size - at < bytes) break;
      const std::uint8_t* data = stream + at;
      if (nibbles) {
        PutPixelRun(surface, x, y, value,
                    [&](std::int64_t k) { return f.colors[(unsigned{data[k >> 1]} >> ((k & 1) ? 0 : 4)) & 15u]; });
      } else {
        PutPixelRun(surface, x, y, value, [&](std::int64_t k) { return f.colors[data[k]]; });
      }
      x += value;
      at += bytes + (bytes & 1);
      if (at > size) break;  // the padding byte is the stream's last
    }
  }
  if (!closed && y < surface.height && x > segmentStart) FillPixelRun(surface, segmentStart, y, x - segmentStart, 0);
}

}  // namespace malvedon
