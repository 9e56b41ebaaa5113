// The box filter ("Unschaerfefilter"): square averaging window over a 24-bit
// image, samples outside the image counting as 127 in every channel.
#pragma once

#include <cstdint>

#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Window width actually used for a requested width: even widths grow by one,
// widths above 15 become 15. There is no lower bound; a negative result
// blanks the image.
int NormalizeFilterWidth(int width);

// Smooths the 24-bit image in place with the normalised width n: each
// output channel is the sum of the n × n window samples centred on the pixel,
// all taken from the original image, divided by n × n (remainder dropped).
// Width 1 leaves the image as it is; a negative width makes every pixel 0.
// Rows are addressed at their stored stride; row padding is left as it is.
// The cost per pixel does not depend on the width.
//
// Returns the largest blue + green + red sum of any output pixel (0 when the
// width or height is not positive), or the first refusal that applies, in
// this order: kStatusNoInput (no image), kStatusNotAccessible (no locatable
// header and pixels, or a core header), kStatusNot24Bit,
// kStatusNotAccessible (a block too short for its rows),
// kStatusNoFilterMemory (no memory for the filter's working rows). A refusal leaves the image unchanged.
int BoxFilterImage(std::optional<DibBlock>& image, int width);

// BoxFilterImage for an image whose measure is not wanted (the filter before
// the difference): the same image afterwards and the same refusals, but 0
// instead of the largest pixel sum, which is not computed.
int SmoothImage(std::optional<DibBlock>& image, int width);

// BoxFilterImage with samples outside the image counting as `border` in
// every channel instead of 127: with 0, the outside counts as no difference.
int BoxFilterImageWithBorder(std::optional<DibBlock>& image, int width, std::uint8_t border);

// Bytes of the one block of working rows that BoxFilterImage (and
// SmoothImage, BoxFilterImageWithBorder) allocates for a 24-bit image of
// width × height pixels at this filter width; 0 when it allocates none (a
// normalised width below 2, or no pixels).
std::uint64_t BoxFilterScratchBytes(std::int64_t width, std::int64_t height, int filterWidth);

// What two identical images of width × height measure with this filter
// width: the difference is zero everywhere, and the border alone lifts the
// filtered pixels, most in a corner. 0 for a width below 2 and for an image
// without pixels.
int BorderBaseline(std::int64_t width, std::int64_t height, int filterWidth);

}  // namespace malvedon
