// A picture of the change for people: the first image faded towards white,
// so that its content stays recognisable, every changed pixel in red, the
// stronger the larger its change, and each changed region outlined by a
// 1-pixel box just outside it in blue.
#pragma once

#include <optional>

#include "bitmap/DibBlock.h"
#include "compare/ChangedRegions.h"

namespace malvedon {

inline constexpr int kOverlayKeptContrast = 30;  // percent of the first image's contrast kept
inline constexpr int kOverlayWeakestRed = 128;   // of 255: the red of the smallest change

// The overlay as a new bottom-up 24-bit block the size of `first`. A pixel
// is changed when its measure exceeds `tolerance`; `areas` gives the boxes to
// outline (FindChangedAreas of the same measure). None when `first` is not a
// 24-bit image holding all its rows, the measure's images are another size,
// or the block cannot be allocated.
std::optional<DibBlock> DrawOverlay(const DibBlock& first, const ChangeMeasure& measure, int tolerance,
                                    const ChangedAreas& areas);

}  // namespace malvedon
