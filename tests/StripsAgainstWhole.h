// Holding a conversion in strips of rows against the whole image converted
// at once, for the tests of every conversion route.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap/DibBlock.h"
#include "convert/DeviceDib.h"

namespace malvedon::test {

// Sets the strip size for one scope.
struct StripBytesSetting {
  explicit StripBytesSetting(std::uint64_t bytes) : previous(SetStripBytes(bytes)) {}
  ~StripBytesSetting() { SetStripBytes(previous); }
  StripBytesSetting(const StripBytesSetting&) = delete;
  StripBytesSetting& operator=(const StripBytesSetting&) = delete;
  std::uint64_t previous;
};

// Requires a copy of `block` converted in strips of one, two and three rows
// (as its header gives its rows) and in the usual strips to give what it
// gives converted whole: the same failure, or the same bytes.
void ExpectStripsAsWhole(const DibBlock& block, const std::string& what);

// Requires a conversion over its own source (`own`, which was `source`) to
// give what the conversion into a new block gave: the same bytes, with the
// source given up, or the same failure with the source as it was.
void ExpectInPlaceAsNewBlock(const std::optional<DibBlock>& newBlock, const std::optional<DibBlock>& inPlace,
                             const DibBlock& own, const DibBlock& source);

}  // namespace malvedon::test
