// Reading BMP files (with or without the 14-byte file header) into DibBlocks.
#pragma once

#include <optional>
#include <string>

#include "bitmap/DibBlock.h"
#include "platform/FileIo.h"

namespace malvedon {

// Reads the bitmap header and its colour masks and table from the file's
// current position. Accepts 12-byte core headers (widened to 40 bytes),
// 40-byte and 124-byte headers; yields a block holding only header, masks and
// table, and leaves the file where the pixel array begins. None for any other
// header size, a header read shorter than 40 bytes, or a read that fails
// with an error.
std::optional<DibBlock> ParseBmpHeader(PlatformFile& file);

// Reads a whole BMP file, keeping its depth and compression. The pixel array
// is zero where the file ends early. An uncompressed array is at least one
// full image of rows long; a declared length beyond the file's end is cut to
// the bytes the file holds; the block's biSizeImage states the length kept.
// A top-down uncompressed image is turned bottom-up. None when the file
// cannot be opened, its header is not accepted, a read fails with an error
// (unlike a file that ends), or a size cannot be represented or allocated.
std::optional<DibBlock> LoadBmpFile(const std::string& name);

}  // namespace malvedon
