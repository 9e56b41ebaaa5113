/*
 * Converts copies of one block under several strip sizes and checks that the outcome stays the
 * same. The whole-image result is the yardstick, got with a strip size of 0. A second check
 * compares a conversion over its own source with one into a new block.
 */
#include "StripsAgainstWhole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "convert/ConvertDibDepth.h"

namespace malvedon::test {
namespace {

std::optional<DibBlock> ConvertInStripsOf(const DibBlock& block, std::uint64_t stripBytes) {
  // Lives until the return, so the former strip size is back before the next conversion.
  const StripBytesSetting setting(stripBytes);
  DibBlock copy = block;
  return ConvertDibDepth(copy, 24, BI_RGB);
}

}  // namespace

void ExpectStripsAsWhole(const DibBlock& block, const std::string& what) {
  SCOPED_TRACE(what);
  // Strips are counted in the larger of a source row and a 24-bit row; a
  // run-length stream's strips hold no source rows.
  std::uint64_t rowBytes = 1;
  if (block.bytes.size() >= kInfoHeaderBytes) {
    const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
    const std::int64_t width = std::max<std::int64_t>(h.biWidth, 0);
    const std::int64_t source = IsRunLengthCompression(h.biCompression) ? 0 : DibRowBytes(h.biBitCount, width);
    // At least 1, because a strip size of 0 would mean the whole image.
    rowBytes = static_cast<std::uint64_t>(std::max<std::int64_t>({1, source, DibRowBytes(24, width)}));
  }
  const std::optional<DibBlock> whole = ConvertInStripsOf(block, 0);
  // Rows of 12 bytes give strips of 12, 24 and 42 bytes; the last is no whole number of rows.
  for (const std::uint64_t stripBytes : {rowBytes, 2 * rowBytes, 3 * rowBytes + rowBytes / 2, kStripBytes}) {
    const std::optional<DibBlock> strips = ConvertInStripsOf(block, stripBytes);
    // Once this holds, strips has a value whenever whole has one and can be dereferenced.
    ASSERT_EQ(strips.has_value(), whole.has_value()) << "strips of " << stripBytes << " bytes";
    if (whole) {
      ASSERT_TRUE(strips->bytes == whole->bytes) << "strips of " << stripBytes << " bytes";
    }
  }
}

void ExpectInPlaceAsNewBlock(const std::optional<DibBlock>& newBlock, const std::optional<DibBlock>& inPlace,
                             const DibBlock& own, const DibBlock& source) {
  ASSERT_EQ(inPlace.has_value(), newBlock.has_value());
  if (newBlock) {
    EXPECT_TRUE(inPlace->bytes == newBlock->bytes);
    EXPECT_TRUE(own.bytes.empty());
  } else {
    EXPECT_TRUE(own.bytes == source.bytes);
  }
}

}  // namespace malvedon::test
