// Writing a DibBlock as a BMP file with a 14-byte file header.
#pragma once

#include <string>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Writes the file header and then the whole block to `name`, whole or not at
// all (WriteWholeFile: a plain file is replaced only by a complete new one,
// keeping its permissions; a symbolic link is followed; a file that cannot be
// replaced is written in place only when it can be written whole; a FIFO or
// a device is written through; a folder or a file the user may not write is
// left alone). Returns 1 when the file was written, 0 when it was not (no
// block, or the file could not be written); then `reason`, when given, says
// why in the system's words.
int SaveBmpFile(const std::string& name, const DibBlock* block, std::string* reason = nullptr);

// SaveBmpFile for a block whose bytes are still being made: its header is
// final, and `make(context, wanted)` makes at least its first `wanted` bytes
// final and returns how many are (MadePart). Each chunk of the file is
// written as soon as its bytes are final; the file is the same.
int SaveBmpFileAsMade(const std::string& name, const DibBlock* block,
                      std::uint64_t (*make)(void* context, std::uint64_t wanted), void* context,
                      std::string* reason = nullptr);

}  // namespace malvedon
