// The wire format of a device-independent bitmap, as files and the platform's
// drawing services pass it: the header structures by their platform names,
// the header sizes, the compression values, the offset of every field, the
// little-endian access to them and the stride of a stored row. Every layer
// reads and writes bitmap fields through these; no struct is laid over bytes.
#pragma once

#include <cstdint>

namespace malvedon {

// Header sizes and the file header.
inline constexpr std::uint32_t kCoreHeaderBytes = 12;   // BITMAPCOREHEADER
inline constexpr std::uint32_t kInfoHeaderBytes = 40;   // BITMAPINFOHEADER
inline constexpr std::uint32_t kV2HeaderBytes = 52;     // BITMAPV2INFOHEADER
inline constexpr std::uint32_t kV3HeaderBytes = 56;     // BITMAPV3INFOHEADER
inline constexpr std::uint32_t kOs2HeaderBytes = 64;    // OS/2 2.x BITMAPINFOHEADER2
inline constexpr std::uint32_t kV4HeaderBytes = 108;    // BITMAPV4HEADER
inline constexpr std::uint32_t kV5HeaderBytes = 124;    // BITMAPV5HEADER
inline constexpr std::uint32_t kFileHeaderBytes = 14;   // BITMAPFILEHEADER
inline constexpr std::uint32_t kMaskBytes = 12;         // three u32 colour masks: red, green, blue
inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"
// The most colour-table entries a header's biClrUsed can bring in: the
// platform reads no more than 256, whatever the depth.
inline constexpr std::uint32_t kMaxColorTableEntries = 256;

// biCompression values.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;
inline constexpr std::uint32_t BI_JPEG = 4;
inline constexpr std::uint32_t BI_PNG = 5;
inline constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

inline bool IsRunLengthCompression(std::uint32_t compression) {
  return compression == BI_RLE8 || compression == BI_RLE4;
}

// A stored run of a run-length stream (an escape 0 followed by a count n of
// 3 or more): the bytes its n pixels take, and how far the drawing services
// then step: past those bytes rounded up to an even count, a count they take
// in 8 bits. So after a BI_RLE8 run of 255 pixels they step past nothing, and
// the run's bytes are read again as commands.
inline std::uint32_t StoredRunBytes(std::uint8_t pixels, bool nibbles) {
  return nibbles ? (pixels + 1u) / 2 : pixels;
}
inline std::uint32_t StoredRunStep(std::uint8_t pixels, bool nibbles) {
  const std::uint32_t bytes = StoredRunBytes(pixels, nibbles);
  return (bytes + (bytes & 1u)) & 0xFFu;
}

// BITMAPFILEHEADER: 0 u16 bfType, 2 u32 bfSize, 6 u16 bfReserved1,
// 8 u16 bfReserved2, 10 u32 bfOffBits.
inline constexpr int kBfTypeOffset = 0;
inline constexpr int kBfSizeOffset = 2;
inline constexpr int kBfOffBitsOffset = 10;

// BITMAPINFOHEADER.
inline constexpr int kBiSizeOffset = 0;            // u32
inline constexpr int kBiWidthOffset = 4;           // i32
inline constexpr int kBiHeightOffset = 8;          // i32
inline constexpr int kBiPlanesOffset = 12;         // u16
inline constexpr int kBiBitCountOffset = 14;       // u16
inline constexpr int kBiCompressionOffset = 16;    // u32
inline constexpr int kBiSizeImageOffset = 20;      // u32
inline constexpr int kBiXPelsPerMeterOffset = 24;  // i32
inline constexpr int kBiYPelsPerMeterOffset = 28;  // i32
inline constexpr int kBiClrUsedOffset = 32;        // u32
inline constexpr int kBiClrImportantOffset = 36;   // u32
// Every later version of the 40-byte header (52, 56, 108 and 124 bytes)
// keeps its red, green and blue masks here, in its own fields; from 56 bytes
// on the alpha mask follows them.
inline constexpr int kV5RedMaskOffset = 40;

// BITMAPCOREHEADER: 0 u32 bcSize, 4 u16 bcWidth, 6 u16 bcHeight,
// 8 u16 bcPlanes, 10 u16 bcBitCount.
inline constexpr int kBcWidthOffset = 4;
inline constexpr int kBcHeightOffset = 6;
inline constexpr int kBcPlanesOffset = 8;
inline constexpr int kBcBitCountOffset = 10;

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
// own fields in the low halves (its bcBitCount lands in the high half of
// biHeight).
inline BITMAPINFOHEADER ReadInfoHeader(const std::uint8_t* p) {
  BITMAPINFOHEADER h;
  h.biSize = GetU32(p + kBiSizeOffset);
  h.biWidth = GetI32(p + kBiWidthOffset);
  h.biHeight = GetI32(p + kBiHeightOffset);
  h.biPlanes = GetU16(p + kBiPlanesOffset);
  h.biBitCount = GetU16(p + kBiBitCountOffset);
  h.biCompression = GetU32(p + kBiCompressionOffset);
  h.biSizeImage = GetU32(p + kBiSizeImageOffset);
  h.biXPelsPerMeter = GetI32(p + kBiXPelsPerMeterOffset);
  h.biYPelsPerMeter = GetI32(p + kBiYPelsPerMeterOffset);
  h.biClrUsed = GetU32(p + kBiClrUsedOffset);
  h.biClrImportant = GetU32(p + kBiClrImportantOffset);
  return h;
}

// Writes the 40 header bytes at `p`.
inline void WriteInfoHeader(std::uint8_t* p, const BITMAPINFOHEADER& h) {
  PutU32(p + kBiSizeOffset, h.biSize);
  PutI32(p + kBiWidthOffset, h.biWidth);
  PutI32(p + kBiHeightOffset, h.biHeight);
  PutU16(p + kBiPlanesOffset, h.biPlanes);
  PutU16(p + kBiBitCountOffset, h.biBitCount);
  PutU32(p + kBiCompressionOffset, h.biCompression);
  PutU32(p + kBiSizeImageOffset, h.biSizeImage);
  PutI32(p + kBiXPelsPerMeterOffset, h.biXPelsPerMeter);
  PutI32(p + kBiYPelsPerMeterOffset, h.biYPelsPerMeter);
  PutU32(p + kBiClrUsedOffset, h.biClrUsed);
  PutU32(p + kBiClrImportantOffset, h.biClrImportant);
}

// Length of one stored row of `width` pixels of `bitCount` bits, 4-byte
// aligned. Negative for a negative width. Exact for any 16-bit bit count and
// 32-bit width.
constexpr std::int64_t DibRowBytes(std::int64_t bitCount, std::int64_t width) {
  return (bitCount * width + 31) / 32 * 4;
}

}  // namespace malvedon
