// The grey difference image of two 24-bit images of equal size.
#pragma once

#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Replaces every pixel of the second image by the grey value
// (|Δblue| + |Δgreen| + |Δred|) / 3 of the two images' pixels there. Rows are
// taken at their stored, 4-byte-aligned stride; the padding bytes that end
// each row of the second image are left as they are. Returns the largest
// minus the smallest channel-difference sum met (0 to 765), or the first
// refusal that applies, checked in this order: kStatusNoInput (an image is
// missing), kStatusNotAccessible (a block without a locatable header and
// pixels, or with a core header), kStatusNot24Bit, kStatusSizesDiffer,
// kStatusNothingToCompare (width or height not positive),
// kStatusNotAccessible (a block too short for its rows). Every refusal
// leaves both images unchanged; the first image is never written.
// Uses the processor's 256-bit vectors where it has them.
int DiffImages(const std::optional<DibBlock>& first, std::optional<DibBlock>& second);

// The same without them, on every processor. DiffImages gives these bytes
// and this result.
int DiffImagesPortable(const std::optional<DibBlock>& first, std::optional<DibBlock>& second);

}  // namespace malvedon
