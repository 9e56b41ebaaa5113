// A run-length stream cut into strips of rows, so that each strip of a large
// image can be drawn on its own through a small device bitmap.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/MemoryBlock.h"

namespace malvedon {

// Where the decoding of a stream first stands on a strip's first row or
// above it (after the end of line or delta that took it there), and how much
// of the stream drawing the strip reads.
struct RunLengthStrip {
  bool reached = false;      // false: the stream ends below the strip
  std::uint64_t offset = 0;  // of the command after that end of line or delta
  // One past the last byte the strip's commands read: where the next strip
  // starts, or further when a command before needs bytes past it (a BI_RLE8
  // stored run of 255 pixels, whose bytes are read again as commands), or
  // the stream's size.
  std::uint64_t end = 0;
  std::int64_t x = 0;  // the position there, counted from the left
  std::int64_t y = 0;  // and from the bottom row
};

// The strips of `stripRows` (> 0) rows, from the bottom row, of a BI_RLE8
// (`nibbles` false) or BI_RLE4 image `height` (> 0) rows high whose stream is
// `stream` (`size` bytes), found by walking its commands as the drawing
// services do: it ends at an end of bitmap, at a command it cuts or past the
// top. False, with `strips` empty, when memory is short.
bool FindRunLengthStrips(const std::uint8_t* stream, std::uint64_t size, bool nibbles, std::int64_t height,
                         std::int64_t stripRows, std::vector<RunLengthStrip>& strips);

// Points `bits` and `bytes` at the stream that draws rows first .. first +
// rows - 1 of the image `width` wide as an image of `rows` rows: deltas to
// the strip's start (columns past the width all look the same, so at most
// `width` of them), then the stream's bytes from the strip's offset to its
// end, after which the position has left the strip or the stream has ended
// as it does for the whole image. A strip that starts at its first row's
// start needs no deltas: `bits` then points into `stream` itself. Otherwise
// the stream is made in `out`. A strip the stream does not reach, passes
// over or reaches only as it ends gets an end of bitmap alone: it draws
// nothing. False, with `out` empty, when memory is short.
bool MakeRunLengthStripStream(const std::uint8_t* stream, const RunLengthStrip& strip, std::int64_t width,
                              std::int64_t first, std::int64_t rows, ByteBuffer& out, const std::uint8_t*& bits,
                              std::uint64_t& bytes);

}  // namespace malvedon
