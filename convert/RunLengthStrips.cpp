#include "convert/RunLengthStrips.h"

#include <algorithm>
#include <cstring>

#include "platform/format/RunLengthCommands.h"
#include "platform/format/SizeArithmetic.h"

namespace malvedon {

bool FindRunLengthStrips(const std::uint8_t* stream, std::uint64_t size, bool nibbles, std::int64_t height,
                         std::int64_t stripRows, std::vector<RunLengthStrip>& strips) {
  const std::uint64_t count = static_cast<std::uint64_t>((height + stripRows - 1) / stripRows);
  if (!AllocateZeroedArray(strips, count)) return false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t next = 0;     // the first strip not reached yet
  std::uint64_t needed = 0;   // the furthest any stored run so far reads
  // Records every strip whose first row the position has reached, and ends
  // the one before.
  const auto arrive = [&](std::uint64_t at) {
    while (next < count && y >= static_cast<std::int64_t>(next) * stripRows) {
      if (next > 0) strips[next - 1].end = std::max(at, needed);  // both inside the stream
      strips[next] = RunLengthStrip{true, at, size, x, y};
      ++next;
    }
  };
  arrive(0);
  for (std::uint64_t at = 0; y < height;) {
    // Runs only move right. While any stored run would lie inside the
    // stream, they are stepped over with no branch on their kind, which a
    // picture's stream mixes at random.
    while (size - at > 2 + 256) {
      const std::uint32_t pixels = stream[at];
      const std::uint8_t value = stream[at + 1];
      if (pixels == 0 && value < 3) break;  // an end of line, of bitmap, or a delta
      const bool stored = pixels == 0;
      const std::uint64_t needs = at + 2 + StoredRunBytes(value, nibbles);
      needed = stored ? std::max(needed, needs) : needed;
      x += stored ? value : pixels;
      at += 2 + (stored ? StoredRunStep(value, nibbles) : 0);
    }
    const RunLengthCommand c = ReadRunLengthCommand(stream, size, at, nibbles);
    at = c.next;
    if (c.op == RunLengthOp::kEncodedRun) {
      x += c.pixels;
    } else if (c.op == RunLengthOp::kStoredRun) {
      // The one command that may need bytes past the next one's start.
      needed = std::max(needed, c.needs);
      x += c.pixels;
    } else if (c.op == RunLengthOp::kEndOfLine) {
      x = 0;
      ++y;
      arrive(at);
    } else if (c.op == RunLengthOp::kDelta) {
      x += c.dx;
      y += c.dy;
      arrive(at);
    } else {
      break;  // the end of bitmap, or of the stream
    }
  }
  return true;
}

bool MakeRunLengthStripStream(const std::uint8_t* stream, const RunLengthStrip& strip, std::int64_t width,
                              std::int64_t first, std::int64_t rows, ByteBuffer& out) {
  // Fewer than two bytes hold no command: the stream ends as the strip starts.
  if (!strip.reached || strip.y - first >= rows || strip.end - strip.offset < 2) {
    if (!AllocateZeroedBlock(out, 2)) return false;
    out[1] = 1;  // end of bitmap: nothing drawn
    return true;
  }
  std::int64_t dx = std::min(strip.x, width);
  std::int64_t dy = strip.y - first;
  const std::int64_t deltas = std::max((dx + 254) / 255, (dy + 254) / 255);
  const std::uint64_t tail = strip.end - strip.offset;
  if (!AllocateZeroedBlock(out, SaturatingAdd(SaturatingMultiply(4, static_cast<std::uint64_t>(deltas)), tail)))
    return false;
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
  std::memcpy(p, stream + strip.offset, static_cast<std::size_t>(tail));
  return true;
}

}  // namespace malvedon
