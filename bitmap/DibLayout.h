// The sizes derived from a bitmap header: colour counts, the bytes of the
// colour table and of the pixel array, and where the pixels start in a
// packed device-independent bitmap (header, colour masks and colour table,
// pixel array). The format itself is in platform/format/DibWire.h. All sizes are
// 64-bit; products that would leave the range saturate.
#pragma once

#include <cstdint>

#include "platform/format/DibWire.h"

namespace malvedon {

// bcBitCount of a core header that was read through the 40-byte layout (its
// bytes 10 and 11 land in the high half of biHeight).
std::uint16_t CoreBitCount(const BITMAPINFOHEADER& h);

// Number of colour-table entries: biClrUsed when non-zero, but at most 256
// (the platform reads no more, whatever the 32-bit count claims), else 2^bits
// for at most 8 bits per pixel, else 0. A core header's table is always
// 2^bits entries for at most 8 bits.
std::uint16_t DibColorCount(const BITMAPINFOHEADER& h);
// Bytes of colour masks and colour table between the header and the pixels.
std::uint64_t DibColorTableBytes(const BITMAPINFOHEADER& h);
// DibRowBytes times the number of rows (|biHeight|): the length of the stored
// rows whichever way up they are; negative for a negative width. Products
// beyond the 64-bit range saturate.
std::int64_t DibStoredImageBytes(const BITMAPINFOHEADER& h);
// The header with biSizeImage filled in when 0 (the stored rows' length, when
// it is positive and fits 32 bits) and biClrUsed when 0 (DibColorCount). A
// core header is given back as it is.
BITMAPINFOHEADER CompleteDibHeader(const BITMAPINFOHEADER& h);
// Offset of the pixel array from the start of a block.
std::uint64_t DibPixelOffset(const BITMAPINFOHEADER& h);

}  // namespace malvedon
