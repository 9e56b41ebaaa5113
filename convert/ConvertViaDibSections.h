// Conversion of an uncompressed direct-colour image by a blit between two
// DIB sections.
#pragma once

#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

// A new 24-bit BI_RGB block of the source's width and height, made by
// copying the source's pixels into a DIB section of its format and blitting
// that onto a 24-bit DIB section. None when the source is not BI_RGB with at
// least 16 bits per pixel, cannot be accessed, or a block, a section or a
// selection cannot be made; a top-down source (negative height) always
// fails, since no blank block can be sized for it. The source is not
// changed, and every device object made is released before returning.
std::optional<DibBlock> ConvertViaDibSections(const DibBlock& source);

// The same bytes, written over the source's own block when no 24-bit row is
// longer than a stored row and the block holds all 24-bit rows (32 bits per
// pixel): no second image-sized block is made. On success the source is
// left empty and the block yielded holds its memory; on failure the source
// is not changed, since every step that can fail comes before the first row
// is written. Other images go as ConvertViaDibSections.
std::optional<DibBlock> ConvertViaDibSectionsInPlace(DibBlock& source);

}  // namespace malvedon
