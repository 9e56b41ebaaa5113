/*
 * Derives the sizes and offsets of a packed bitmap from its header alone. The colour count sets
 * the table's bytes, and these set the pixel offset, so reader, writer and block code agree on
 * where pixels begin. A core header is recognised by its biSize, although its fields were read
 * through the 40-byte layout.
 */
#include "bitmap/DibLayout.h"

#include <algorithm>

namespace malvedon {

std::uint16_t CoreBitCount(const BITMAPINFOHEADER& h) {
  // A core header keeps its bit count in bytes 10 and 11, which the 40-byte layout reads as the
  // upper half of biHeight.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(h.biHeight) >> 16);
}

std::uint16_t DibColorCount(const BITMAPINFOHEADER& h) {
  std::uint32_t bits = 0;
  if (h.biSize == kCoreHeaderBytes) {
    bits = CoreBitCount(h);
  } else if (h.biClrUsed != 0) {
    // A stated count wins over the depth, so even a 24-bit image can have a table.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(h.biClrUsed, kMaxColorTableEntries));
  } else {
    bits = h.biBitCount;
  }
  // 8 bits give 256 entries and 24 bits give none; a depth of 0 gives one.
  return bits <= 8 ? static_cast<std::uint16_t>(1u << bits) : std::uint16_t{0};
}

std::uint64_t DibColorTableBytes(const BITMAPINFOHEADER& h) {
  const std::uint64_t count = DibColorCount(h);
  if (h.biSize == kCoreHeaderBytes) return 3 * count;
  if (h.biCompression == BI_BITFIELDS) return 4 * count + kMaskBytes;
  return 4 * count;
}

namespace {

// a × b, saturated to the int64 range. |a| stays below 2^47 (row bytes) and
// |b| below 2^32 (rows), so only the product can leave the range.
std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  // Negating as unsigned is defined even for the lowest int64 value.
  const std::uint64_t ua = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  const std::uint64_t ub = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  if (ua > static_cast<std::uint64_t>(INT64_MAX) / ub) return negative ? -INT64_MAX : INT64_MAX;
  const std::int64_t product = static_cast<std::int64_t>(ua * ub);
  return negative ? -product : product;
}

}  // namespace

std::int64_t DibStoredImageBytes(const BITMAPINFOHEADER& h) {
  // Widened before the negation, since INT32_MIN has no positive 32-bit counterpart.
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  return SaturatingProduct(DibRowBytes(h.biBitCount, h.biWidth), rows);
}

std::uint64_t DibPixelOffset(const BITMAPINFOHEADER& h) {
  // Only the low 16 bits of biSize count, as for tableOffset in LocateDibParts; both must use the
  // same mask.
  return (h.biSize & 0xFFFFu) + DibColorTableBytes(h);
}

BITMAPINFOHEADER CompleteDibHeader(const BITMAPINFOHEADER& header) {
  BITMAPINFOHEADER h = header;
  if (h.biSize == kCoreHeaderBytes) return h;
  if (h.biSizeImage == 0) {
    const std::int64_t bytes = DibStoredImageBytes(h);
    // A negative width gives a negative size, which leaves biSizeImage at 0; ReadBmpFile then
    // computes the size again and refuses it.
    if (bytes > 0 && bytes <= UINT32_MAX) h.biSizeImage = static_cast<std::uint32_t>(bytes);
  }
  if (h.biClrUsed == 0) h.biClrUsed = DibColorCount(h);
  return h;
}

}  // namespace malvedon
