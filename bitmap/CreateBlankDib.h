// The 24-bit BI_RGB image: its header, and an empty one to fill.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

// The 40-byte header of a 24-bit BI_RGB image of width × height pixels:
// biSize 40, biWidth width, biHeight height, biPlanes 1, biBitCount 24,
// biCompression BI_RGB, biSizeImage `sizeImage`, every other field 0.
BITMAPINFOHEADER Make24BitInfoHeader(std::int32_t width, std::int32_t height, std::uint32_t sizeImage);

// A new zero-filled block of a 40-byte header and width × height pixels of
// 24 bits in 4-byte-aligned rows, its header as Make24BitInfoHeader gives it
// with biSizeImage the pixel array's size. None when width or height is
// negative, the size does not fit biSizeImage, or the block cannot be
// allocated.
std::optional<DibBlock> CreateBlankDib(std::int32_t width, std::int32_t height);

}  // namespace malvedon
