// The device-bitmap route of the conversion: its steps leave the shared
// screen context with the palette they found selected into it, whether they
// succeed or a device call fails on the way, and the cursor as it was; they
// refuse what is missing, and a top-down source comes back bottom-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "ConversionSamples.h"
#include "TestFiles.h"
#include "convert/ConvertDibDepth.h"
#include "convert/DeviceBitmap.h"
#include "convert/DeviceDib.h"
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



}  // namespace
}  // namespace malvedon
