#include "convert/ConvertDibDepth.h"

namespace malvedon {

std::optional<DibBlock> ConvertDibDepth(DibBlock& /*source*/, int /*bitCount*/,
                                        std::uint32_t /*compression*/) {
  // Other depths are not converted yet.
  return std::nullopt;
}

}  // namespace malvedon
