// Writing a DibBlock as a BMP file with a 14-byte file header.
#pragma once

#include <string>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Writes the file header and then the whole block to `name`, replacing any
// existing file. The bytes go to a temporary file in the same folder first,
// which replaces `name` only when complete; where no temporary file can be
// made, `name` is written in place. Returns 1 when the file was written, 0
// when it was not (no block, the file could not be created, or a write
// failed); after a failure `name` is as it was, or, written in place,
// incomplete, and no temporary file is left.
int SaveBmpFile(const std::string& name, const DibBlock* block);

}  // namespace malvedon
