// The run's two image slots, and loading images into them.
#pragma once

#include <optional>
#include <string>

#include "bitmap/BmpReader.h"
#include "bitmap/DibBlock.h"
#include "convert/DibPalette.h"
#include "run/RunMemory.h"

namespace malvedon {

// The holder of one image's current DibBlock. It owns the block.
struct ImageSlot {
  std::optional<DibBlock> block;
};

// Frees the slot's block, if any, and leaves the slot empty.
void ReleaseImageSlot(ImageSlot& slot);

// Empties the slot, reads the named BMP file into it and brings it to 24 bits
// per pixel BI_RGB. Returns 0, kStatusNoInput when the file cannot be read
// (the slot stays empty), or kStatusConversionFailed when it cannot be
// converted (the slot keeps the block as read). `info`, when given, tells
// what the file held and why it was not read; `palette`, which palette the
// conversion drew with; `options`, which headers are read. `memory`, when
// given, is asked before the pixel array is read and before the conversion:
// a step it refuses fails as one without memory does (its shortfall says
// why).
int LoadImageSlot(ImageSlot& slot, const std::string& name, BmpLoadInfo* info = nullptr,
                  PaletteChoice* palette = nullptr, const BmpReadOptions& options = {}, RunMemory* memory = nullptr);

// LoadImageSlot from a file that is already open (on disk or in memory), read
// from its current position.
int LoadImageSlot(ImageSlot& slot, PlatformFile& file, BmpLoadInfo* info = nullptr,
                  const BmpReadOptions& options = {});

}  // namespace malvedon
