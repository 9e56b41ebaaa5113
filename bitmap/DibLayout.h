// The layout of a packed device-independent bitmap (header, colour masks and
// colour table, pixel array) and of the BMP file header, with the sizes
// derived from a header. Every field is read and written through the
// little-endian helpers at its stated offset; no struct is laid over bytes.
#pragma once

#include <cstdint>

namespace malvedon {

// Header sizes and the file header.
inline constexpr std::uint32_t kCoreHeaderBytes = 12;   // BITMAPCOREHEADER
inline constexpr std::uint32_t kInfoHeaderBytes = 40;   // BITMAPINFOHEADER
inline constexpr std::uint32_t kV5HeaderBytes = 124;    // BITMAPV5HEADER
inline constexpr std::uint32_t kFileHeaderBytes = 14;   // BITMAPFILEHEADER
inline constexpr std::uint32_t kMaskBytes = 12;         // three u32 colour masks
inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"

// biCompression values.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

// Field offsets of BITMAPINFOHEADER.
//   0 u32 biSize          4 i32 biWidth          8 i32 biHeight
//  12 u16 biPlanes       14 u16 biBitCount      16 u32 biCompression
//  20 u32 biSizeImage    24 i32 biXPelsPerMeter 28 i32 biYPelsPerMeter
//  32 u32 biClrUsed      36 u32 biClrImportant
// A BITMAPV5HEADER keeps its red, green and blue masks at 40, 44 and 48.
// BITMAPCOREHEADER: 0 u32 bcSize, 4 u16 bcWidth, 6 u16 bcHeight,
// 8 u16 bcPlanes, 10 u16 bcBitCount.
inline constexpr int kV5RedMaskOffset = 40;

struct BITMAPINFOHEADER {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

struct RGBQUAD {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};

inline std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

// Reads the 40 header bytes at `p`. A core header read this way keeps its
// own fields in the low halves: see CoreBitCount.
BITMAPINFOHEADER ReadInfoHeader(const std::uint8_t* p);
// Writes the 40 header bytes at `p`.
void WriteInfoHeader(std::uint8_t* p, const BITMAPINFOHEADER& h);

// bcBitCount of a core header that was read through the 40-byte layout (its
// bytes 10 and 11 land in the high half of biHeight).
std::uint16_t CoreBitCount(const BITMAPINFOHEADER& h);

// Number of colour-table entries: biClrUsed when non-zero, else 2^bits for at
// most 8 bits per pixel, else 0. Kept to 16 bits, as the format defines it.
std::uint16_t DibColorCount(const BITMAPINFOHEADER& h);
// Bytes of colour masks and colour table between the header and the pixels.
std::uint64_t DibColorTableBytes(const BITMAPINFOHEADER& h);
// Length of one stored row, 4-byte aligned. Negative for a negative width.
std::int64_t DibRowBytes(std::int64_t bitCount, std::int64_t width);
// DibRowBytes times biHeight, sign included. Products beyond the 64-bit
// range saturate.
std::int64_t DibImageBytes(const BITMAPINFOHEADER& h);
// DibRowBytes times the number of rows (|biHeight|): the length of the stored
// rows whichever way up they are. Saturates like DibImageBytes.
std::int64_t DibStoredImageBytes(const BITMAPINFOHEADER& h);
// Offset of the pixel array from the start of a block.
std::uint64_t DibPixelOffset(const BITMAPINFOHEADER& h);

}  // namespace malvedon
