// Bringing an image of any accepted depth to 24 bits per pixel.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibBlock.h"
#include "convert/DibPalette.h"

namespace malvedon {

// Converts `source` to a new block with a 40-byte header, no colour table,
// `bitCount` 24 and `compression` BI_RGB, the only target made. Uncompressed
// images of more than 8 bits per pixel are blitted between DIB sections; all
// others are drawn into a device bitmap of the screen under the palette
// BuildDibPalette makes for them, and read back. On success the source block
// is released (left empty) and the new block is yielded, which may hold the
// source's memory (a 32-bit image is converted over it); on failure none is
// yielded and the source is untouched, but for a 32-bit colour-mask image
// whose drawing fails after its first strip: its pixels are then lost, its
// header, masks and table as they were. Every device object made is
// released. `choice`, when given, records the palette the drawing used
// (none on the DIB-section route).
std::optional<DibBlock> ConvertDibDepth(DibBlock& source, int bitCount, std::uint32_t compression,
                                        PaletteChoice* choice = nullptr);

}  // namespace malvedon
