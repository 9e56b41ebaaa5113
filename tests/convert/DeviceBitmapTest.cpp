// The device-bitmap route of the conversion: its steps leave the shared
// screen context with the palette they found selected into it, whether they
// succeed or a device call fails on the way, and the cursor as it was; they
// refuse what is missing, and a top-down source comes back bottom-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "ConversionSamples.h"
#include "StripsAgainstWhole.h"
#include "TestFiles.h"
#include "convert/ConvertDibDepth.h"
#include "convert/DeviceBitmap.h"
#include "convert/DeviceDib.h"
#include "convert/DibPalette.h"
#include "platform/screen/ScreenDevice.h"

namespace malvedon {
namespace {

using test::Expect24BitBlock;
using test::ExpectedPixels;
using test::ExpectNothingLeftOnTheDevice;
using test::MakeBlock;
using test::Source;

// A 1 × 1 8-bit image with a one-colour table.
DibBlock OnePixelBlock() {
  test::BmpFields f;
  f.bitCount = 8;
  f.clrUsed = 1;
  f.table = {30, 20, 10, 0};
  f.pixels = {0, 0, 0, 0};
  f.sizeImage = 4;
  return DibBlock{test::MakePackedDib(f)};
}

HPALETTE OneColourPalette(std::uint8_t red) {
  const std::uint8_t logPalette[4 + 4] = {0x00, 0x03, 1, 0, red, 0, 0, 0};
  return CreatePalette(logPalette);
}

// Selects `palette` into the screen context and yields the one it replaces.
HPALETTE SelectIntoScreen(HPALETTE palette) {
  HDC screen = GetDC(nullptr);
  const HPALETTE previous = SelectPalette(screen, palette, false);
  ReleaseDC(nullptr, screen);
  return previous;
}

// The two steps of the device-bitmap route.
enum class Step { kDraw, kReadBack };

// Runs `step` with `palette`; yields whether it worked.
bool RunStep(Step step, const DibBlock& block, HPALETTE palette) {
  if (step == Step::kDraw) {
    HBITMAP bitmap = MakeDeviceBitmap(&block, palette);
    if (bitmap) DeleteObject(bitmap);
    return bitmap != nullptr;
  }
  HBITMAP bitmap = MakeDeviceBitmap(&block, nullptr);
  const bool read = ReadBackDeviceBitmap(bitmap, palette).has_value();
  DeleteObject(bitmap);
  return read;
}

TEST(DeviceBitmap, EachStepPutsBackThePaletteItFound) {
  const DibBlock block = OnePixelBlock();
  HPALETTE found = OneColourPalette(1);
  HPALETTE palette = OneColourPalette(2);
  ASSERT_TRUE(found && palette);
  const HPALETTE first = SelectIntoScreen(found);
  ASSERT_NE(first, nullptr);
  for (Step step : {Step::kDraw, Step::kReadBack}) {
    SCOPED_TRACE(step == Step::kDraw ? "drawing" : "reading back");
    EXPECT_TRUE(RunStep(step, block, palette));
    EXPECT_EQ(SelectIntoScreen(found), found);
  }
  EXPECT_EQ(SelectIntoScreen(first), found);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteObject(found));
}

TEST(DeviceBitmap, ThePaletteIsPutBackWhicheverDeviceCallFails) {
  const DibBlock block = OnePixelBlock();
  for (Step step : {Step::kDraw, Step::kReadBack}) {
    SCOPED_TRACE(step == Step::kDraw ? "drawing" : "reading back");
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE("failure " + std::to_string(n));
      HPALETTE palette = OneColourPalette(2);
      ASSERT_NE(palette, nullptr);
      FailNthScreenDeviceCall(n);
      const bool worked = RunStep(step, block, palette);
      const std::uint64_t calls = FailNthScreenDeviceCall(0);
      EXPECT_TRUE(DeleteObject(palette)) << "the palette is no longer selected";
      const ScreenDeviceCounts left = CountScreenDeviceObjects();
      EXPECT_EQ(left.deviceContexts, 0u);
      EXPECT_EQ(left.bitmaps, 0u);
      EXPECT_EQ(left.palettes, 0u);
      if (n > calls) {
        EXPECT_TRUE(worked) << "nothing failed";
        break;
      }
      ASSERT_LT(n, 100u);
    }
  }
}

TEST(DeviceBitmap, TopDownSourceComesBackBottomUp) {
  test::BmpFields f = Source(8, BI_RGB);
  f.height = -2;
  std::swap_ranges(f.pixels.begin(), f.pixels.begin() + 4, f.pixels.begin() + 4);  // top row first
  DibBlock source = MakeBlock(f);
  const std::optional<DibBlock> result = ConvertDibDepth(source, 24, BI_RGB);
  ASSERT_TRUE(result.has_value());
  Expect24BitBlock(*result, 3, 2, ExpectedPixels());
}

TEST(DeviceBitmap, DrawingPutsTheCursorBack) {
  HCURSOR arrow = LoadCursorA(nullptr, 32512);
  SetCursor(arrow);
  const DibBlock source = MakeBlock(Source(8, BI_RGB));
  HBITMAP bitmap = MakeDeviceBitmap(&source, nullptr);
  EXPECT_NE(bitmap, nullptr);
  EXPECT_EQ(SetCursor(arrow), arrow);
  EXPECT_EQ(MakeDeviceBitmap(nullptr, nullptr), nullptr);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  DeleteObject(bitmap);
}

TEST(DeviceBitmap, StepsRefuseWhatIsMissing) {
  EXPECT_EQ(MakeDeviceBitmap(nullptr, nullptr), nullptr);
  EXPECT_FALSE(ReadBackDeviceBitmap(nullptr, nullptr).has_value());
  // Without a palette the image is drawn and read back all the same.
  const DibBlock source = MakeBlock(Source(8, BI_RGB));
  HBITMAP bitmap = MakeDeviceBitmap(&source, nullptr);
  ASSERT_NE(bitmap, nullptr);
  const std::optional<DibBlock> back = ReadBackDeviceBitmap(bitmap, nullptr);
  ASSERT_TRUE(back.has_value());
  Expect24BitBlock(*back, 3, 2, ExpectedPixels());
  EXPECT_TRUE(DeleteObject(bitmap));
  ExpectNothingLeftOnTheDevice();
}



// Converts `block` both ways under the palette the conversion builds for it,
// in strips of `stripBytes` (0: whole), and requires the rows read back
// over the block's own memory to give what a new block gives: the same
// failure with the block as it was, or the same bytes with the block left
// empty.
void ExpectInPlaceAsNewBlock(const DibBlock& original, std::uint64_t stripBytes, const std::string& what) {
  SCOPED_TRACE(what + ", strips of " + std::to_string(stripBytes) + " bytes");
  const test::StripBytesSetting setting(stripBytes);
  DibBlock block = original;
  HPALETTE palette = BuildDibPalette(block.bytes.data(), block.bytes.size());
  const std::optional<DibBlock> plain = ConvertThroughDeviceBitmap(block, palette);
  DibBlock own = block;
  const std::optional<DibBlock> inPlace = ConvertThroughDeviceBitmapInPlace(own, palette);
  if (palette) DeleteObject(palette);
  ExpectNothingLeftOnTheDevice();
  test::ExpectInPlaceAsNewBlock(plain, inPlace, own, block);
}

void ExpectInPlaceAsNewBlockInStrips(const DibBlock& block, const std::string& what) {
  std::uint64_t rowBytes = 4;
  if (block.bytes.size() >= kInfoHeaderBytes) {
    const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
    const int width = std::max(0, h.biWidth);
    rowBytes = static_cast<std::uint64_t>(
        std::max<std::int64_t>({4, DibRowBytes(h.biBitCount, width), DibRowBytes(24, width)}));
  }
  for (const std::uint64_t stripBytes : {std::uint64_t{0}, rowBytes, 2 * rowBytes, 3 * rowBytes, kStripBytes})
    ExpectInPlaceAsNewBlock(block, stripBytes, what);
}

TEST(DeviceBitmap, InPlaceGivesTheBytesOfANewBlock) {
  std::mt19937 random(20261227);
  struct Kind {
    std::uint16_t bitCount;
    std::uint32_t compression;
  };
  // Only 32-bit colour-mask images fit their own block; the others must go
  // as before.
  for (const Kind kind : {Kind{32, BI_BITFIELDS}, Kind{16, BI_BITFIELDS}, Kind{8, BI_RGB}, Kind{1, BI_RGB},
                          Kind{8, BI_RLE8}, Kind{4, BI_RLE4}}) {
    for (const int width : {1, 2, 3, 4, 5, 7, 17}) {
      for (const int height : {1, 2, 3, 5, 8}) {
        const std::string what = std::to_string(kind.bitCount) + " bits, compression " +
                                 std::to_string(kind.compression) + ", " + std::to_string(width) + " x " +
                                 std::to_string(height);
        const test::BmpFields f = test::RandomBmpFields(random, kind.bitCount, kind.compression, width, height);
        const DibBlock block = MakeBlock(f);
        ExpectInPlaceAsNewBlockInStrips(block, what);
        if (kind.bitCount != 32) continue;
        for (std::size_t at = 0; at < block.bytes.size(); ++at)
          ExpectInPlaceAsNewBlockInStrips(DibBlock{test::Bytes(block.bytes.begin(), block.bytes.begin() + at)},
                                          what + ", cut at " + std::to_string(at));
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
        test::BmpFields plain888 = f;
        plain888.masks = test::Masks(0xFF0000, 0xFF00, 0xFF);
        ExpectInPlaceAsNewBlockInStrips(MakeBlock(plain888), what + ", 8-8-8 masks");
      }
    }
  }
}

TEST(DeviceBitmap, InPlaceFailureKeepsHeaderMasksAndTable) {
  // Strips of one row: a failure on a later strip comes after rows were read
  // back over the block.
  std::mt19937 random(11);
  test::BmpFields f = test::RandomBmpFields(random, 32, BI_BITFIELDS, 5, 4);
  f.clrUsed = 2;
  f.table = test::RandomBytes(random, 8);
  const DibBlock original = MakeBlock(f);
  const std::size_t kept = kInfoHeaderBytes + kMaskBytes + 8;
  bool laterStripFailed = false;
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("failure " + std::to_string(n));
    const test::StripBytesSetting setting(20);
    DibBlock block = original;
    HPALETTE palette = BuildDibPalette(block.bytes.data(), block.bytes.size());
    ASSERT_NE(palette, nullptr);
    const DibBlock before = block;
    FailNthScreenDeviceCall(n);
    const std::optional<DibBlock> plain = ConvertThroughDeviceBitmap(block, palette);
    const std::uint64_t calls = FailNthScreenDeviceCall(0);
    FailNthScreenDeviceCall(n);
    const std::optional<DibBlock> inPlace = ConvertThroughDeviceBitmapInPlace(block, palette);
    EXPECT_EQ(FailNthScreenDeviceCall(0), calls);
    DeleteObject(palette);
    ExpectNothingLeftOnTheDevice();
    ASSERT_EQ(inPlace.has_value(), plain.has_value());
    if (plain) {
      EXPECT_TRUE(inPlace->bytes == plain->bytes);
    } else {
      ASSERT_EQ(block.bytes.size(), before.bytes.size());
      EXPECT_TRUE(std::equal(block.bytes.begin(), block.bytes.begin() + kept, before.bytes.begin()));
      laterStripFailed = laterStripFailed || block.bytes != before.bytes;
    }
    if (n > calls) break;
    ASSERT_LT(n, 200u);
  }
  EXPECT_TRUE(laterStripFailed) << "some failure came after rows were read back over the block";
}

}  // namespace
}  // namespace malvedon
