// Choosing the logical palette an image is rendered and read back under: its
// own colour table, a popularity palette from a 5-6-5 colour histogram, or a
// fixed halftone palette.
#pragma once

#include <cstdint>

#include "bitmap/DibLayout.h"
#include "platform/Gdi.h"

namespace malvedon {

// The palette for the packed DIB starting at `block` (`blockBytes` long):
// records DibColorCount in its biClrUsed, then yields a palette from the
// colour table when there is one, a popularity palette for 16-, 24- and
// 32-bit images, the halftone palette when the histogram cannot be made or
// the colour masks are unusable (after a message box), and none otherwise
// (a core header, another depth without a table, or no palette could be
// created).
HPALETTE BuildDibPalette(std::uint8_t* block, std::uint64_t blockBytes);

}  // namespace malvedon
