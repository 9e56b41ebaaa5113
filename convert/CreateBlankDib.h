// The empty 24-bit image a conversion fills.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

// A new zero-filled block of a 40-byte header and width × height pixels of
// 24 bits in 4-byte-aligned rows: biSize 40, biWidth width, biHeight height,
// biPlanes 1, biBitCount 24, biCompression BI_RGB, biSizeImage the pixel
// array's size, every other field 0. None when width or height is negative
// or the block cannot be allocated.
std::optional<DibBlock> CreateBlankDib(std::int32_t width, std::int32_t height);

}  // namespace malvedon
