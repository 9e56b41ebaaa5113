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

}  // namespace malvedon
