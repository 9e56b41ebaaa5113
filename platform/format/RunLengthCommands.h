// The commands of a BI_RLE8 or BI_RLE4 pixel stream, read one at a time as
// the platform's drawing services read them. The one reader of such streams:
// the decoder that draws them and the walk that cuts them into strips both
// step through a stream with it, so that both see the same commands.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/format/DibWire.h"

namespace malvedon {

enum class RunLengthOp : std::uint8_t {
  kEncodedRun,   // `pixels` pixels of the colour byte `value`
  kEndOfLine,    // to the start of the next row up
  kEndOfBitmap,  // the stream's end
  kDelta,        // `dx` pixels right and `dy` rows up
  kStoredRun,    // `pixels` pixels whose bytes start at `data`
  // The stream's end in the middle of a command:
  kCutDelta,  // a delta without its two bytes, which still closes the row's open segment
  kCutRun,    // a stored run without all its pixels, none of which are drawn
  kEnd,       // fewer than two bytes left
};

struct RunLengthCommand {
  RunLengthOp op = RunLengthOp::kEnd;
  std::uint8_t pixels = 0;  // of a run
  std::uint8_t value = 0;   // the colour byte of an encoded run
  std::uint8_t dx = 0;      // of a delta
  std::uint8_t dy = 0;
  std::uint64_t data = 0;  // where a stored run's pixel bytes start
  // Where the next command starts; at most the stream's size. A stored run
  // whose padding byte would be the byte after the stream ends it.
  std::uint64_t next = 0;
  // The stream's bytes before this offset (never past the stream's size)
  // decide what the command does and where the next one starts; a stream cut anywhere before it reads the
  // command otherwise. (A stored run's padding byte decides nothing.) After
  // a BI_RLE8 stored run of 255 pixels the next command starts inside the
  // run's bytes, before this offset.
  std::uint64_t needs = 0;
};

// Reads the command at `at` (at most `size`) of the stream `stream` of
// `size` bytes. Reads no byte outside the stream.
inline RunLengthCommand ReadRunLengthCommand(const std::uint8_t* stream, std::uint64_t size, std::uint64_t at,
                                             bool nibbles) {
  RunLengthCommand c;
  if (size - at < 2) {
    c.next = c.needs = size;
    return c;
  }
  const std::uint8_t count = stream[at];
  const std::uint8_t value = stream[at + 1];
  c.next = c.needs = at + 2;
  if (count > 0) {
    c.op = RunLengthOp::kEncodedRun;
    c.pixels = count;
    c.value = value;
  } else if (value == 0) {
    c.op = RunLengthOp::kEndOfLine;
  } else if (value == 1) {
    c.op = RunLengthOp::kEndOfBitmap;
  } else if (value == 2) {
    if (size - c.next < 2) {
      c.op = RunLengthOp::kCutDelta;
      c.next = c.needs = size;
    } else {
      c.op = RunLengthOp::kDelta;
      c.dx = stream[at + 2];
      c.dy = stream[at + 3];
      c.next = c.needs = at + 4;
    }
  } else {
    c.pixels = value;
    c.data = at + 2;
    const std::uint64_t bytes = StoredRunBytes(value, nibbles);
    if (size - c.data < bytes) {
      c.op = RunLengthOp::kCutRun;
      c.next = c.needs = size;
    } else {
      c.op = RunLengthOp::kStoredRun;
      c.next = std::min(c.data + StoredRunStep(value, nibbles), size);
      c.needs = c.data + bytes;
    }
  }
  return c;
}

}  // namespace malvedon
