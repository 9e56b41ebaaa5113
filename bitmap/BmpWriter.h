// Writing a DibBlock as a BMP file with a 14-byte file header.
#pragma once

#include <string>

#include "bitmap/DibBlock.h"
#include "platform/files/WholeFileWrite.h"

namespace malvedon {

// Writes the file header and then the whole block to `name`, whole or not at
// all (WriteWholeFile: a plain file is replaced only by a complete new one,
// keeping its permissions; a symbolic link is followed; a file that cannot be
// replaced is written in place only when it can be written whole; a FIFO or
// a device is written through; a folder or a file the user may not write is
// left alone). Returns 1 when the file was written, 0 when it was not (no
// block, or the file could not be written); then `reason`, when given, says
// why in the system's words, and `outcome`, when given, whether the file was
// left untouched or damaged by a write that failed part way.
int SaveBmpFile(const std::string& name, const DibBlock* block, std::string* reason = nullptr,
                WriteOutcome* outcome = nullptr);

}  // namespace malvedon
