// The DIB-section route of the conversion: 16- and 32-bit BI_RGB images
// blitted between two sections.
#include <gtest/gtest.h>

#include <optional>

#include "ConversionSamples.h"
#include "convert/ConvertViaDibSections.h"

namespace malvedon {
namespace {

using test::Expect24BitBlock;
using test::ExpectedPixels;
using test::ExpectNothingLeftOnTheDevice;
using test::MakeBlock;
using test::Source;

TEST(ConvertViaDibSections, OversizedPixelCountIsCopiedOnlyUpToTheSection) {
  // biSizeImage says 100 bytes, the block holds them, the section takes 24.
  test::BmpFields f = Source(32, BI_RGB);
  f.pixels.resize(100, 0xEE);
  DibBlock source = MakeBlock(f);
  const std::optional<DibBlock> result = ConvertViaDibSections(source);
  ASSERT_TRUE(result.has_value());
  Expect24BitBlock(*result, 3, 2, ExpectedPixels());
  ExpectNothingLeftOnTheDevice();
}

TEST(ConvertViaDibSections, RefusesWhatItDoesNotServeAndLeavesTheSource) {
  // Palette images take the other route; a top-down image has no blank
  // block of its height.
  test::BmpFields topDown = Source(32, BI_RGB);
  topDown.height = -2;
  for (const test::BmpFields& f : {Source(8, BI_RGB), Source(16, BI_BITFIELDS), topDown}) {
    DibBlock source = MakeBlock(f);
    const test::Bytes before = source.bytes;
    EXPECT_FALSE(ConvertViaDibSections(source).has_value()) << f.bitCount << " bits, height " << f.height;
    EXPECT_EQ(source.bytes, before);
    ExpectNothingLeftOnTheDevice();
  }
}

}  // namespace
}  // namespace malvedon
