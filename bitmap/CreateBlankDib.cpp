/*
 * Builds a zeroed 24-bit image by sizing the pixel array, allocating header and pixels as one
 * block and writing the header last.
 */
#include "bitmap/CreateBlankDib.h"

#include "platform/format/SizeArithmetic.h"

namespace malvedon {

BITMAPINFOHEADER Make24BitInfoHeader(std::int32_t width, std::int32_t height, std::uint32_t sizeImage) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = sizeImage;
  return h;
}

std::optional<DibBlock> CreateBlankDib(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) return std::nullopt;
  // Width 5 and height 3 give rows of 16 bytes, size 48 and a block of 88. An overflowing product
  // saturates, so the check below still refuses it.
  const std::uint64_t size =
      SaturatingMultiply(static_cast<std::uint64_t>(DibRowBytes(24, width)), static_cast<std::uint64_t>(height));
  if (size > UINT32_MAX) return std::nullopt;  // biSizeImage could not state it
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes + size);
  if (!block) return std::nullopt;
  WriteInfoHeader(block->bytes.data(), Make24BitInfoHeader(width, height, static_cast<std::uint32_t>(size)));
  return block;
}

}  // namespace malvedon
