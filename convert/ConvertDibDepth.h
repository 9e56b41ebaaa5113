// Bringing an image of any accepted depth to 24 bits per pixel.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Converts `source` to a new block with a 40-byte header, no colour table,
// `bitCount` 24 and `compression` BI_RGB. On success the source block is
// released (left empty) and the new block is yielded; on failure none is
// yielded and the source is untouched.
std::optional<DibBlock> ConvertDibDepth(DibBlock& source, int bitCount, std::uint32_t compression);

}  // namespace malvedon
