// The box filter ("Unschaerfefilter"): square averaging window over a 24-bit
// image, samples outside the image counting as 127 in every channel.
#pragma once

#include "bitmap/ImageSlot.h"

namespace malvedon {

// Window width actually used for a requested width: even widths grow by one,
// widths above 15 become 15. There is no lower bound; a negative result
// blanks the image.
int NormalizeFilterWidth(int width);

// Smooths the slot's 24-bit image in place: each output channel is the sum of
// the n × n window samples centred on the pixel, divided by n × n (remainder
// dropped). Rows are addressed at their stored stride; row padding is left
// as it is. Returns the largest blue + green + red sum of any output pixel (0
// when there are no pixels), or kStatusNoInput (empty slot),
// kStatusNotAccessible (a core header, a block too short for its pixels, or
// no memory for the filter's source rows) or kStatusNot24Bit. A refusal
// leaves the image unchanged.
int BoxFilterImage(ImageSlot& slot, int width);

}  // namespace malvedon
