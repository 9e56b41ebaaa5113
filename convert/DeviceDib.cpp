/*
 * Turns a stored block into the BITMAPINFO and pixel position that drawing calls take, and decides
 * how many rows a conversion handles at once. A block is described first, its row count chosen
 * next, and StripInfo then copies the description for that many rows. The strip size is shared by
 * the whole process and read without a lock at each request.
 */
#include "convert/DeviceDib.h"

#include <algorithm>
#include <cstring>

#include "platform/format/AcceptedFormats.h"
#include "platform/format/SizeArithmetic.h"

namespace malvedon {

std::optional<DeviceDib> DescribeDibForDevice(const DibBlock& block) {
  const std::optional<DibParts> parts = LocateDibParts(block);
  if (!parts) return std::nullopt;
  const BITMAPINFOHEADER& h = parts->header;
  if (!HeaderKept(h.biSize)) return std::nullopt;
  // The declared size becomes pixelBytes below, so it must not exceed what the block holds.
  if (h.biSizeImage > parts->pixelBytes) return std::nullopt;

  const bool masks = h.biCompression == BI_BITFIELDS;
  std::uint64_t entries = 0;
  bool held = true;
  if (h.biBitCount <= 8) {
    const std::uint64_t full = std::uint64_t{1} << h.biBitCount;
    entries = std::min<std::uint64_t>(DibColorCount(h), full);
    // With no colours counted, a full table is still allocated and stays black: 16 entries, or 64
    // bytes, at 4 bits.
    if (entries == 0) {
      entries = full;
      held = false;
    }
  }

  DeviceDib dib;
  dib.header = h;
  dib.pixelOffset = parts->pixelOffset;
  dib.pixelBytes = h.biSizeImage;
  if (!AllocateZeroedBlock(dib.info, kInfoHeaderBytes + (masks ? kMaskBytes : 0) + 4 * entries))
    return std::nullopt;
  BITMAPINFOHEADER given = h;
  // The masks and table are packed right after 40 bytes here, so a longer source header's size
  // would misplace them.
  given.biSize = kInfoHeaderBytes;
  given.biClrUsed = static_cast<std::uint32_t>(entries);
  WriteInfoHeader(dib.info.data(), given);
  // The masks and the table lie before the pixel offset, inside the block.
  const std::uint8_t* table = block.bytes.data() + parts->tableOffset;
  std::uint8_t* out = dib.info.data() + kInfoHeaderBytes;
  if (masks) {
    std::memcpy(out, table, kMaskBytes);
    table += kMaskBytes;
    out += kMaskBytes;
  }
  if (held && entries != 0) std::memcpy(out, table, 4 * entries);
  return dib;
}

namespace {

std::uint64_t g_stripBytes = kStripBytes;

}  // namespace

// Returns the old size so a caller can restore it; 0 turns strips off.
std::uint64_t SetStripBytes(std::uint64_t bytes) {
  const std::uint64_t previous = g_stripBytes;
  g_stripBytes = bytes;
  return previous;
}

namespace {

std::int64_t RowsPerStripOf(std::uint64_t stripBytes, std::int64_t height, std::uint64_t rowBytes) {
  if (height <= 0 || rowBytes == 0 || stripBytes == 0 ||
      SaturatingMultiply(rowBytes, static_cast<std::uint64_t>(height)) > kWholeImageBytes)
    return 0;
  // With 1000 strip bytes, 300-byte rows go three at a time; a 4000-byte row still goes alone,
  // since 0 would mean no strips.
  const std::uint64_t rows = std::clamp<std::uint64_t>(stripBytes / rowBytes, 1, static_cast<std::uint64_t>(height));
  return static_cast<std::int64_t>(rows);
}

}  // namespace

std::int64_t RowsPerStrip(std::int64_t height, std::uint64_t rowBytes) {
  return RowsPerStripOf(g_stripBytes, height, rowBytes);
}

std::int64_t RowsPerSectionStrip(std::int64_t height, std::uint64_t rowBytes) {
  // A size other than the default applies to sections too.
  return RowsPerStripOf(g_stripBytes == kStripBytes ? kSectionStripBytes : g_stripBytes, height, rowBytes);
}

std::optional<ByteBuffer> StripInfo(const ByteBuffer& info, std::int64_t rows, std::uint64_t stride) {
  ByteBuffer strip;
  if (info.size() < kInfoHeaderBytes || !AllocateZeroedBlock(strip, info.size())) return std::nullopt;
  std::memcpy(strip.data(), info.data(), info.size());
  PutI32(strip.data() + kBiHeightOffset, static_cast<std::int32_t>(rows));
  PutU32(strip.data() + kBiSizeImageOffset,
         static_cast<std::uint32_t>(SaturatingMultiply(stride, static_cast<std::uint64_t>(rows))));
  return strip;
}

}  // namespace malvedon
