#include "convert/DibPalette.h"

namespace malvedon {

HPALETTE BuildDibPalette(std::uint8_t* /*block*/, std::uint64_t /*blockBytes*/) {
  // Palettes are not built yet.
  return nullptr;
}

}  // namespace malvedon
