// DibBlock: one owned, zero-initialised, resizable block holding a packed
// device-independent bitmap: header, colour masks and table, pixel array.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibLayout.h"
#include "bitmap/MemoryBlock.h"

namespace malvedon {

struct DibBlock {
  ByteBuffer bytes;
};

// Where the parts of a block lie, as offsets from its start.
struct DibParts {
  BITMAPINFOHEADER header;
  std::uint64_t tableOffset = 0;  // colour masks, then colour table
  std::uint64_t pixelOffset = 0;
  std::uint64_t pixelBytes = 0;   // bytes from the pixel offset to the block's end
};

// Yields a new zero-filled block of `size` bytes, or none when it cannot be
// allocated.
std::optional<DibBlock> NewDibBlock(std::uint64_t size);

// Yields a new block of the same size with the same bytes, or none.
std::optional<DibBlock> DuplicateDibBlock(const DibBlock& block);

// Locates header, colour table and pixels. None when the block is too short
// to hold a header, or its pixel offset lies past its end.
std::optional<DibParts> LocateDibParts(const DibBlock& block);

// A copy of the block's 40-byte header with biSizeImage and biClrUsed filled
// in when they are 0 (not for a core header). None when the block is shorter
// than a header. The block is not changed.
std::optional<BITMAPINFOHEADER> QueryDibHeader(const DibBlock& block);

// Where the pixels of a 24-bit image lie in its block.
struct Pixels24 {
  std::uint64_t offset = 0;  // of the first pixel byte from the block's start
  std::int64_t width = 0;    // as the header gives them: 0 or negative too
  std::int64_t height = 0;
  std::uint64_t stride = 0;  // bytes of one stored row; 0 unless width > 0
  bool rowsFit = false;      // width and height are positive and the block holds all rows
};

// Locates a 24-bit image: kStatusOk with `out` filled, or the refusal that
// applies, in this order: kStatusNotAccessible (no locatable header and
// pixels, or a core header), kStatusNot24Bit.
int Locate24BitPixels(const DibBlock& block, Pixels24& out);

}  // namespace malvedon
