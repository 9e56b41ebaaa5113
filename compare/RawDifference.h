// How two 24-bit images differ before any filter: how many pixels changed
// and by how much at most.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/DibBlock.h"

namespace malvedon {

struct RawDifference {
  std::uint64_t changedPixels = 0;  // pixels that differ in any channel
  std::uint64_t totalPixels = 0;
  int largestSum = 0;               // largest |Δblue| + |Δgreen| + |Δred|
};

// Compares two 24-bit images of the same positive width and height pixel by
// pixel (rows at their stored stride). None when either is not a 24-bit
// image, their sizes differ, they have no pixels, or a block is too short
// for its rows. Neither block is changed.
std::optional<RawDifference> MeasureRawDifference(const DibBlock& first, const DibBlock& second);

}  // namespace malvedon
