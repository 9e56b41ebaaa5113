// The DIB-section route of the conversion: 16- and 32-bit BI_RGB images
// blitted between two sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "ConversionSamples.h"
#include "StripsAgainstWhole.h"
#include "convert/ConvertViaDibSections.h"
#include "platform/screen/ScreenDevice.h"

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

// Converts a copy of `block` both ways, in strips of `stripBytes` (0: whole),
// and requires the rows written over the source's own block to give what a
// new block gives: the same failure with the source as it was, or the same
// bytes with the source left empty.
void ExpectInPlaceAsNewBlock(const DibBlock& block, std::uint64_t stripBytes, const std::string& what) {
  SCOPED_TRACE(what + ", strips of " + std::to_string(stripBytes) + " bytes");
  const test::StripBytesSetting setting(stripBytes);
  const std::optional<DibBlock> plain = ConvertViaDibSections(block);
  DibBlock own = block;
  const std::optional<DibBlock> inPlace = ConvertViaDibSectionsInPlace(own);
  ExpectNothingLeftOnTheDevice();
  test::ExpectInPlaceAsNewBlock(plain, inPlace, own, block);
}

// Every strip size that matters for an image of 24-bit rows of `rowBytes`.
void ExpectInPlaceAsNewBlockInStrips(const DibBlock& block, const std::string& what) {
  std::uint64_t rowBytes = 4;
  if (block.bytes.size() >= kInfoHeaderBytes) {
    const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
    rowBytes = static_cast<std::uint64_t>(
        std::max<std::int64_t>({4, DibRowBytes(h.biBitCount, std::max(0, h.biWidth)), DibRowBytes(24, std::max(0, h.biWidth))}));
  }
  for (const std::uint64_t stripBytes : {std::uint64_t{0}, rowBytes, 2 * rowBytes, 3 * rowBytes, kStripBytes})
    ExpectInPlaceAsNewBlock(block, stripBytes, what);
}

TEST(ConvertViaDibSections, InPlaceGivesTheBytesOfANewBlock) {
  std::mt19937 random(20261226);
  for (const std::uint16_t bits : {std::uint16_t{16}, std::uint16_t{32}}) {
    for (const int width : {1, 2, 3, 4, 5, 7, 17, 40}) {
      for (const int height : {1, 2, 3, 5, 8}) {
        const std::string what =
            std::to_string(bits) + " bits, " + std::to_string(width) + " x " + std::to_string(height);
        const test::BmpFields f = test::RandomBmpFields(random, bits, BI_RGB, width, height);
        const DibBlock block = MakeBlock(f);
        ExpectInPlaceAsNewBlockInStrips(block, what);
        // Every cut of the block, and pixels that stop short of the rows
        // while biSizeImage says so.
        for (std::size_t at = 0; at < block.bytes.size(); ++at)
          ExpectInPlaceAsNewBlockInStrips(DibBlock{test::Bytes(block.bytes.begin(), block.bytes.begin() + at)},
                                          what + ", cut at " + std::to_string(at));
        test::BmpFields shorter = f;
        shorter.pixels.resize(f.pixels.size() / 2);
        ExpectInPlaceAsNewBlockInStrips(MakeBlock(shorter), what + ", half the rows");
        // A colour table and a gap before the pixels, and more pixel bytes
        // than the rows hold.
        test::BmpFields table = f;
        table.clrUsed = 3;
        table.clrImportant = 2;
        table.table = test::RandomBytes(random, 12);
        ExpectInPlaceAsNewBlockInStrips(MakeBlock(table), what + ", a table");
        test::BmpFields longer = f;
        longer.pixels.resize(f.pixels.size() + 37, 0xA5);
        ExpectInPlaceAsNewBlockInStrips(MakeBlock(longer), what + ", more pixel bytes");
        test::BmpFields claims = f;
        claims.sizeImage = static_cast<std::uint32_t>(f.pixels.size() / 3);
        ExpectInPlaceAsNewBlockInStrips(MakeBlock(claims), what + ", biSizeImage short");
        test::BmpFields topDown = f;
        topDown.height = -height;
        ExpectInPlaceAsNewBlockInStrips(MakeBlock(topDown), what + ", top-down");
      }
    }
  }
  // No rows or no columns, a negative width, and a block of a header alone.
  for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-2, 2}}) {
    test::BmpFields f = Source(32, BI_RGB);
    f.width = width;
    f.height = height;
    ExpectInPlaceAsNewBlockInStrips(MakeBlock(f), std::to_string(width) + " x " + std::to_string(height));
  }
}

TEST(ConvertViaDibSections, InPlaceAfterAVersionFiveHeader) {
  // The 24-bit rows start where the longer header's fields were.
  std::mt19937 random(7);
  for (const int width : {1, 3, 6}) {
    test::BmpFields f = test::RandomBmpFields(random, 32, BI_RGB, width, 4);
    const DibBlock packed = MakeBlock(f);
    DibBlock source;
    source.bytes.assign(kV5HeaderBytes, 0);
    std::copy(packed.bytes.begin(), packed.bytes.begin() + kInfoHeaderBytes, source.bytes.begin());
    PutU32(source.bytes.data(), kV5HeaderBytes);
    source.bytes.insert(source.bytes.end(), packed.bytes.begin() + kInfoHeaderBytes, packed.bytes.end());
    ExpectInPlaceAsNewBlockInStrips(source, "width " + std::to_string(width));
  }
}

TEST(ConvertViaDibSections, InPlaceWhicheverDeviceCallFails) {
  for (const std::uint16_t bits : {std::uint16_t{16}, std::uint16_t{32}}) {
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE("failure " + std::to_string(n));
      const test::StripBytesSetting setting(12);  // strips of one row
      const DibBlock block = MakeBlock(Source(bits, BI_RGB));
      FailNthScreenDeviceCall(n);
      const std::optional<DibBlock> plain = ConvertViaDibSections(block);
      const std::uint64_t calls = FailNthScreenDeviceCall(0);
      DibBlock own = block;
      FailNthScreenDeviceCall(n);
      const std::optional<DibBlock> inPlace = ConvertViaDibSectionsInPlace(own);
      EXPECT_EQ(FailNthScreenDeviceCall(0), calls);
      ExpectNothingLeftOnTheDevice();
      ASSERT_EQ(inPlace.has_value(), plain.has_value());
      if (plain) {
        EXPECT_TRUE(inPlace->bytes == plain->bytes);
      } else {
        EXPECT_TRUE(own.bytes == block.bytes);
      }
      if (n > calls) break;
      ASSERT_LT(n, 100u);
    }
  }
}

}  // namespace
}  // namespace malvedon
