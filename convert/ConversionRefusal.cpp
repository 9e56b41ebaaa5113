/*
 * Works out in words why a block could not be converted, from its header and colour masks alone.
 * The tests run from the compression and depth to planes, size, masks and pixel count, and the
 * first that applies supplies the text. It does not attempt the conversion, so a block that passes
 * every test is put down to a lack of resources.
 */
#include "convert/ConversionRefusal.h"

#include "platform/format/AcceptedFormats.h"

namespace malvedon {

std::string CompressionName(std::uint32_t compression) {
  switch (compression) {
    case BI_RGB: return "BI_RGB";
    case BI_RLE8: return "BI_RLE8";
    case BI_RLE4: return "BI_RLE4";
    case BI_BITFIELDS: return "BI_BITFIELDS";
    case BI_JPEG: return "BI_JPEG";
    case BI_PNG: return "BI_PNG";
    case BI_ALPHABITFIELDS: return "BI_ALPHABITFIELDS";
    // A value without a name here is given as its decimal number.
    default: return std::to_string(compression);
  }
}

std::string DescribeConversionRefusal(const DibBlock& block) {
  if (block.bytes.size() < kInfoHeaderBytes) return "no image";
  const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
  const std::string bits = std::to_string(h.biBitCount) + " bits per pixel";
  // Compression is judged first because the later tests depend on it; a case that breaks out has a
  // depth that suits its compression.
  switch (h.biCompression) {
    case BI_JPEG:
      return "it holds a JPEG image (compression BI_JPEG), which is not drawn";
    case BI_PNG:
      return "it holds a PNG image (compression BI_PNG), which is not drawn";
    case BI_RGB:
      if (!DepthDrawn(h.biBitCount, BI_RGB)) return bits + " are not supported (1, 4, 8, 16, 24 and 32 are)";
      break;
    case BI_RLE8:
      if (h.biBitCount != 8) return "BI_RLE8 needs 8 bits per pixel, not " + std::to_string(h.biBitCount);
      break;
    case BI_RLE4:
      if (h.biBitCount != 4) return "BI_RLE4 needs 4 bits per pixel, not " + std::to_string(h.biBitCount);
      break;
    case BI_BITFIELDS:
      if (h.biBitCount != 16 && h.biBitCount != 32)
        return "BI_BITFIELDS needs 16 or 32 bits per pixel, not " + std::to_string(h.biBitCount);
      break;
    default:
      return "compression " + CompressionName(h.biCompression) + " is not supported";
  }
  const bool runLength = IsRunLengthCompression(h.biCompression);
  if (h.biPlanes == 0 && !runLength) return "it has no planes (biPlanes 0)";
  // Other uncompressed depths pass with any plane count except 0, which the line above has already
  // refused.
  if (h.biPlanes != 1 && h.biCompression == BI_RGB && (h.biBitCount == 16 || h.biBitCount == 32))
    return "biPlanes is " + std::to_string(h.biPlanes) + ", and a 16- or 32-bit image must have one plane";
  if (h.biWidth <= 0) return "its width, " + std::to_string(h.biWidth) + ", is not positive";
  if (h.biHeight == 0) return "its height is 0";
  if (h.biHeight < 0 && runLength)
    return "a top-down run-length image is not drawn";
  // The three masks are read right behind the header, at biSize, and only if the block reaches
  // that far; a shorter one skips this test.
  if (h.biCompression == BI_BITFIELDS && block.bytes.size() >= h.biSize + kMaskBytes) {
    static const char* const kChannels[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
      if (GetU32(block.bytes.data() + h.biSize + 4 * i) == 0)
        return std::string("its ") + kChannels[i] + " colour mask is zero";
    }
  }
  // Widened to 64 bits before negating and multiplying, so a height of -2147483648 or a large
  // product does not overflow.
  const std::int64_t pixels = static_cast<std::int64_t>(h.biWidth) * (h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight);
  if (pixels > static_cast<std::int64_t>(kMaxDrawnPixels))
    return "it is too large to draw (" + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) + ")";
  return "out of memory or drawing resources";
}

}  // namespace malvedon
