// Writing a DibBlock as a BMP file with a 14-byte file header.
#pragma once

#include <string>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Writes the file header and then the whole block to `name`, replacing any
// existing file. Returns 1 when the file was written, 0 when nothing was
// written (no block, or the file could not be created).
int SaveBmpFile(const std::string& name, const DibBlock* block);

}  // namespace malvedon
