#include "bitmap/DibLayout.h"

namespace malvedon {

BITMAPINFOHEADER ReadInfoHeader(const std::uint8_t* p) {
  BITMAPINFOHEADER h;
  h.biSize = GetU32(p + 0);
  h.biWidth = GetI32(p + 4);
  h.biHeight = GetI32(p + 8);
  h.biPlanes = GetU16(p + 12);
  h.biBitCount = GetU16(p + 14);
  h.biCompression = GetU32(p + 16);
  h.biSizeImage = GetU32(p + 20);
  h.biXPelsPerMeter = GetI32(p + 24);
  h.biYPelsPerMeter = GetI32(p + 28);
  h.biClrUsed = GetU32(p + 32);
  h.biClrImportant = GetU32(p + 36);
  return h;
}

void WriteInfoHeader(std::uint8_t* p, const BITMAPINFOHEADER& h) {
  PutU32(p + 0, h.biSize);
  PutI32(p + 4, h.biWidth);
  PutI32(p + 8, h.biHeight);
  PutU16(p + 12, h.biPlanes);
  PutU16(p + 14, h.biBitCount);
  PutU32(p + 16, h.biCompression);
  PutU32(p + 20, h.biSizeImage);
  PutI32(p + 24, h.biXPelsPerMeter);
  PutI32(p + 28, h.biYPelsPerMeter);
  PutU32(p + 32, h.biClrUsed);
  PutU32(p + 36, h.biClrImportant);
}

std::uint16_t CoreBitCount(const BITMAPINFOHEADER& h) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(h.biHeight) >> 16);
}

std::uint16_t DibColorCount(const BITMAPINFOHEADER& h) {
  std::uint32_t bits = 0;
  if (h.biSize == kCoreHeaderBytes) {
    bits = CoreBitCount(h);
  } else if (h.biClrUsed != 0) {
    return static_cast<std::uint16_t>(h.biClrUsed);
  } else {
    bits = h.biBitCount;
  }
  return bits <= 8 ? static_cast<std::uint16_t>(1u << bits) : 0;
}

std::uint64_t DibColorTableBytes(const BITMAPINFOHEADER& h) {
  const std::uint64_t count = DibColorCount(h);
  if (h.biSize == kCoreHeaderBytes) return 3 * count;
  if (h.biCompression == BI_BITFIELDS) return 4 * count + kMaskBytes;
  return 4 * count;
}

std::int64_t DibRowBytes(std::int64_t bitCount, std::int64_t width) {
  return (bitCount * width + 31) / 32 * 4;
}

namespace {

// a × b, saturated to the int64 range. |a| stays below 2^47 (row bytes) and
// |b| below 2^32 (rows), so only the product can leave the range.
std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  const std::uint64_t ua = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  const std::uint64_t ub = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  if (ua > static_cast<std::uint64_t>(INT64_MAX) / ub) return negative ? -INT64_MAX : INT64_MAX;
  const std::int64_t product = static_cast<std::int64_t>(ua * ub);
  return negative ? -product : product;
}

}  // namespace

std::int64_t DibImageBytes(const BITMAPINFOHEADER& h) {
  return SaturatingProduct(DibRowBytes(h.biBitCount, h.biWidth), h.biHeight);
}

std::int64_t DibStoredImageBytes(const BITMAPINFOHEADER& h) {
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  return SaturatingProduct(DibRowBytes(h.biBitCount, h.biWidth), rows);
}

std::uint64_t DibPixelOffset(const BITMAPINFOHEADER& h) {
  return (h.biSize & 0xFFFFu) + DibColorTableBytes(h);
}

}  // namespace malvedon
