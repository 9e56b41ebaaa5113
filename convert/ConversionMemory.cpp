#include "convert/ConversionMemory.h"

#include <algorithm>

#include "convert/DeviceDib.h"
#include "convert/RunLengthStrips.h"
#include "platform/format/AcceptedFormats.h"
#include "platform/format/SizeArithmetic.h"

namespace malvedon {
namespace {

// The colour counts and the histogram behind a palette (about 1.5 MiB).
constexpr std::uint64_t kPaletteWorkBytes = std::uint64_t{2} << 20;

// Bytes a device bitmap holds for one pixel, at most.
constexpr std::uint64_t kDeviceBytesPerPixel = 4;

std::uint64_t RowBytes(std::uint16_t bits, std::uint64_t width) {
  return static_cast<std::uint64_t>(DibRowBytes(bits, static_cast<std::int64_t>(width)));
}

}  // namespace

ConversionMemory EstimateConversionMemory(const DibBlock& source) {
  ConversionMemory m;
  if (source.bytes.size() < kInfoHeaderBytes) return m;
  const BITMAPINFOHEADER h = ReadInfoHeader(source.bytes.data());
  if (h.biBitCount == 24 && h.biCompression == BI_RGB) return m;
  const std::uint64_t width = h.biWidth > 0 ? static_cast<std::uint64_t>(h.biWidth) : 0;
  const std::uint64_t height =
      h.biHeight < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(h.biHeight))
                     : static_cast<std::uint64_t>(h.biHeight);
  const std::uint64_t targetStride = RowBytes(24, width);
  m.resultBytes = BlockFootprint(SaturatingAdd(kInfoHeaderBytes, SaturatingMultiply(targetStride, height)));
  if (!DepthDrawn(h.biBitCount, h.biCompression) || SaturatingMultiply(width, height) > kMaxDrawnPixels) return m;
  // Heights fit 32 bits from here on: the pixels do.
  const auto rows = static_cast<std::int64_t>(height);

  if (h.biBitCount > 8 && h.biCompression == BI_RGB) {
    // Two DIB sections, of a strip of rows each or of the whole image.
    const std::uint64_t sourceStride = RowBytes(h.biBitCount, width);
    const std::int64_t stripRows = RowsPerSectionStrip(rows, std::max(sourceStride, targetStride));
    const std::uint64_t sectionRows = stripRows == 0 ? height : static_cast<std::uint64_t>(stripRows);
    m.freedBytes = SaturatingMultiply(sourceStride + targetStride, sectionRows);
    return m;
  }

  // A device bitmap under a palette, of the whole image unless strips of
  // rows serve it (bottom-up images with pixels).
  m.freedBytes = kPaletteWorkBytes;
  const bool runLength = IsRunLengthCompression(h.biCompression);
  const std::uint64_t sourceRow = runLength ? 0 : RowBytes(h.biBitCount, width);
  const std::int64_t stripRows =
      h.biHeight > 0 && width > 0 ? RowsPerStrip(rows, std::max(sourceRow, targetStride)) : 0;
  const std::uint64_t deviceRow = kDeviceBytesPerPixel * std::max<std::uint64_t>(width, 1);
  if (stripRows == 0) {
    m.keptBitmapWidth = std::max<std::uint64_t>(width, 1);
    m.keptBitmapHeight = std::max<std::uint64_t>(height, 1);
    m.keptBitmapBytes = SaturatingMultiply(deviceRow, m.keptBitmapHeight);
    return m;
  }
  // The bitmap of a full strip, which the device keeps for the next, and
  // the shorter last one.
  m.freedBytes += 2 * SaturatingMultiply(deviceRow, static_cast<std::uint64_t>(stripRows));
  if (runLength) {
    // Where each strip starts in the stream, and the stream of a strip: at
    // most the whole stream behind the moves that bring it to the strip's
    // first row. The stream before it is kept (MemoryBlock.h) while it is
    // made.
    const std::uint64_t strips = height / static_cast<std::uint64_t>(stripRows) + 1;
    const std::uint64_t moves = 4 * ((std::max(width, height) + 254) / 255 + 1);
    const std::uint64_t stream = BlockFootprint(SaturatingAdd(h.biSizeImage, moves));
    m.freedBytes = SaturatingAdd(m.freedBytes, SaturatingMultiply(strips, sizeof(RunLengthStrip)));
    m.freedBytes = SaturatingAdd(m.freedBytes, SaturatingMultiply(2, stream));
  }
  return m;
}

}  // namespace malvedon
