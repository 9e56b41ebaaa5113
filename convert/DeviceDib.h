// A block as the drawing services are given it.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

struct DeviceDib {
  // The BITMAPINFO in the platform's layout: a 40-byte header with the
  // block's fields, the three colour masks when BI_BITFIELDS, then the
  // colour table entries, biClrUsed of them.
  ByteBuffer info;
  BITMAPINFOHEADER header;  // the block's own header
  std::uint64_t pixelOffset = 0;
  std::uint64_t pixelBytes = 0;  // biSizeImage
};

// Describes `block` for the drawing services. The header is always given as
// a 40-byte one, so that the masks of a block made from a version-5 header,
// which the block keeps after the header, are read where the platform looks
// for them. For at most 8 bits per pixel the table holds the block's
// DibColorCount entries, at most 2^biBitCount; a block that holds none gets
// 2^biBitCount black entries, the colour every index past a table has. None
// when the block cannot be accessed, has a header other than 40 or 124
// bytes, its pixel array (biSizeImage bytes at the pixel offset) does not lie
// inside it, or the description cannot be allocated.
std::optional<DeviceDib> DescribeDibForDevice(const DibBlock& block);

// Large images are converted a strip of rows at a time through device
// objects of about kStripBytes, so that a conversion holds its source and
// target blocks and small device objects instead of more whole images. The
// drawing services convert pixel by pixel, so strips give the bytes one
// whole image would. Images whose rows pass kWholeImageBytes are converted
// whole, so that the platform's own limits on its objects still decide.
inline constexpr std::uint64_t kStripBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kWholeImageBytes = std::uint64_t{256} << 20;

// The usual strips of the DIB-section route are smaller: its two sections,
// a strip of source rows and one of 24-bit rows, then stay in one core's
// cache from the copy in through the blit to the copy out.
inline constexpr std::uint64_t kSectionStripBytes = std::uint64_t{256} << 10;

// Sets the bytes of a strip (kStripBytes unless set) and returns the
// previous setting; 0 has every image converted whole. Tests cut images into
// strips of one row or a few with it, and hold strips against whole images.
std::uint64_t SetStripBytes(std::uint64_t bytes);

// Rows per strip for an image of `height` rows of `rowBytes` bytes (the
// larger of its own rows and its 24-bit rows), at least one row; 0 when it
// is converted whole: no rows, no bytes, more than kWholeImageBytes, or
// strips set to 0 bytes.
std::int64_t RowsPerStrip(std::int64_t height, std::uint64_t rowBytes);

// RowsPerStrip for the DIB-section route: while the strips are the usual
// kStripBytes, its strips are kSectionStripBytes; a size set otherwise
// serves it as it is.
std::int64_t RowsPerSectionStrip(std::int64_t height, std::uint64_t rowBytes);

// A copy of a BITMAPINFO (`info`) describing `rows` rows of `stride` bytes:
// biHeight and biSizeImage changed, all else kept. None when it cannot be
// allocated.
std::optional<ByteBuffer> StripInfo(const ByteBuffer& info, std::int64_t rows, std::uint64_t stride);

}  // namespace malvedon
