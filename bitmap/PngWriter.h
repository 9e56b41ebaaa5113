// Writing a 24-bit image as a PNG file (8-bit RGB, no interlace), compressed
// with zlib.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bitmap/DibBlock.h"
#include "platform/files/WholeFileWrite.h"

namespace malvedon {

// The bytes of the PNG file of a bottom-up 24-bit image whose block holds all
// its rows. None for another image or when memory runs out.
std::optional<std::vector<std::uint8_t>> EncodePng(const DibBlock& image);

// The most memory EncodePng takes for `image`: the file it builds, whose
// room it takes at once for the longest the compressed rows can be (of
// which only what the file comes to is touched). 0 for an image it does not
// encode.
std::uint64_t PngBufferBytes(const DibBlock& image);

// Writes the image as a PNG file, whole or not at all, as SaveBmpFile writes
// BMP files. Returns 1 when it was written, 0 when not; then `reason`, when
// given, says why, and `outcome`, when given, what the file was left
// holding.
int SavePngFile(const std::string& name, const DibBlock& image, std::string* reason = nullptr,
                WriteOutcome* outcome = nullptr);

}  // namespace malvedon
