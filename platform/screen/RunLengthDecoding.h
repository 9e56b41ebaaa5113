// Decoding BI_RLE8 and BI_RLE4 pixel streams onto the screen device.
#pragma once

#include <cstdint>

#include "platform/screen/DeviceSurface.h"
#include "platform/screen/DibFormat.h"

namespace malvedon {

// Draws the run-length stream `stream` (`size` bytes) of a BI_RLE8 or
// BI_RLE4 image in `format` onto `surface`, bottom row first from the
// bottom-left corner. A stream is a sequence of two-byte codes: a count n > 0
// and a colour byte (a run of n pixels; BI_RLE4 alternates the byte's high
// and low nibbles), or an escape 0 followed by 0 (end of line), 1 (end of
// bitmap), 2 and two bytes dx, dy (move right by dx and up by dy) or n >= 3
// (n pixels stored as they are, padded to an even byte count, which the
// platform steps over in 8 bits: after a BI_RLE8 run of 255 pixels it reads
// the run's bytes again as commands; see StoredRunStep). Pixels outside
// the image are left out, pixels the stream skips or never reaches are black,
// and decoding stops at the end of bitmap, when the position
// leaves the top of the image, or where the stream ends. Pixels show only
// once the segment of the row they belong to is closed (by end of line, end
// of bitmap or a delta, even one whose two bytes are missing): where the
// stream ends otherwise (its bytes used up, one byte left, an absolute run
// whose pixels it does not hold, which draws none of them), the open segment
// is left black. Every byte of the surface is written, the rows' padding
// with zeros, so the surface need not be cleared first. Never reads outside
// the stream; time is linear in the stream plus the surface's bytes.
void DrawRunLengthStream(const DibFormat& format, const std::uint8_t* stream, std::uint64_t size,
                         const DeviceSurface& surface);

}  // namespace malvedon
