#include "convert/RunLengthStrips.h"

#include <algorithm>
#include <cstring>

#include "platform/DibWire.h"

namespace malvedon {

bool FindRunLengthStripStarts(const std::uint8_t* stream, std::uint64_t size, bool nibbles, std::int64_t height,
                              std::int64_t stripRows, std::vector<RunLengthStripStart>& starts) {
  const std::uint64_t strips = static_cast<std::uint64_t>((height + stripRows - 1) / stripRows);
  if (!AllocateZeroedArray(starts, strips)) return false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t next = 0;  // the first strip not reached yet
  // Records every strip whose first row the position has reached.
  const auto arrive = [&](std::uint64_t at) {
    while (next < strips && y >= static_cast<std::int64_t>(next) * stripRows) {
      starts[next] = RunLengthStripStart{true, at, x, y};
      ++next;
    }
  };
  arrive(0);
  std::uint64_t at = 0;
  while (y < height && size - at >= 2) {
    const std::uint8_t count = stream[at];
    const std::uint8_t value = stream[at + 1];
    at += 2;
    if (count > 0) {
      x += count;
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
      arrive(at);
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (size - at < 2) break;
      x += stream[at];
      y += stream[at + 1];
      at += 2;
      arrive(at);
    } else {  // absolute run
      if (size - at < StoredRunBytes(value, nibbles)) break;
      x += value;
      at += StoredRunStep(value, nibbles);
      if (at > size) break;
    }
  }
  return true;
}

bool MakeRunLengthStripStream(const std::uint8_t* stream, const RunLengthStripStart& start, std::uint64_t end,
                              std::int64_t width, std::int64_t first, std::int64_t rows, ByteBuffer& out) {
  if (!start.reached || start.y - first >= rows) {
    if (!AllocateZeroedBlock(out, 2)) return false;
    out[1] = 1;  // end of bitmap: nothing drawn
    return true;
  }
  std::int64_t dx = std::min(start.x, width);
  std::int64_t dy = start.y - first;
  const std::int64_t deltas = std::max((dx + 254) / 255, (dy + 254) / 255);
  const std::uint64_t tail = end - start.offset;
  if (!AllocateZeroedBlock(out, 4 * static_cast<std::uint64_t>(deltas) + tail)) return false;
  std::uint8_t* p = out.data();
  for (std::int64_t k = 0; k < deltas; ++k, p += 4) {
    const auto stepX = static_cast<std::uint8_t>(std::min<std::int64_t>(dx, 255));
    const auto stepY = static_cast<std::uint8_t>(std::min<std::int64_t>(dy, 255));
    p[1] = 2;
    p[2] = stepX;
    p[3] = stepY;
    dx -= stepX;
    dy -= stepY;
  }
  if (tail != 0) std::memcpy(p, stream + start.offset, static_cast<std::size_t>(tail));
  return true;
}

}  // namespace malvedon
