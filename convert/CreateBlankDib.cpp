/*
 * Lays out a blank 24-bit image as one block, the header followed directly by zeroed rows.
 */
#include "convert/CreateBlankDib.h"

namespace malvedon {

std::optional<DibBlock> CreateBlankDib(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) return std::nullopt;
  // At width 3 a row's 9 bytes pad to 12, so two rows take 24; 64-bit arithmetic keeps large
  // products from wrapping before the check.
  const std::uint64_t size =
      static_cast<std::uint64_t>(DibRowBytes(24, width)) * static_cast<std::uint64_t>(height);
  if (size > UINT32_MAX) return std::nullopt;  // biSizeImage could not state it
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes + size);
  if (!block) return std::nullopt;
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<std::uint32_t>(size);
  WriteInfoHeader(block->bytes.data(), h);
  return block;
}

}  // namespace malvedon
