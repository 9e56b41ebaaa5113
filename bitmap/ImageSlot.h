// ImageSlot: the holder of one image's current DibBlock. It owns the block.
#pragma once

#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

struct ImageSlot {
  std::optional<DibBlock> block;
};

}  // namespace malvedon
