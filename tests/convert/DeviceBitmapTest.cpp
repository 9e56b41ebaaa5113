// The device-bitmap steps of the conversion leave the shared screen context
// with the palette they found selected into it, whether they succeed or a
// device call fails on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "TestFiles.h"
#include "convert/DeviceBitmap.h"
#include "convert/DeviceDib.h"
#include "platform/screen/ScreenDevice.h"

namespace malvedon {
namespace {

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

TEST(DeviceBitmap, RunLengthImagesInStripsComeOutAsDrawnWhole) {
  // Images of several strips: each strip is drawn from where the stream
  // reaches it, and must come out as the whole image drawn at once does.
  struct Shape {
    int width, height;
  };
  std::mt19937 random(20261224);
  int drawnTopStrips = 0;
  for (const bool nibbles : {false, true}) {
    for (const Shape shape : {Shape{300, 3000}, Shape{1000, 1100}, Shape{3001, 400}}) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << (nibbles ? "RLE4 " : "RLE8 ") << shape.width << " x " << shape.height
                                        << ", round " << round);
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(DibRowBytes(24, shape.width));
        ASSERT_GT(static_cast<std::uint64_t>(shape.height), 2 * (kStripBytes / rowBytes)) << "at least three strips";
        test::BmpFields f;
        f.width = shape.width;
        f.height = shape.height;
        f.bitCount = nibbles ? 4 : 8;
        f.compression = nibbles ? BI_RLE4 : BI_RLE8;
        f.clrUsed = nibbles ? 16 : 256;
        for (std::uint32_t i = 0; i < f.clrUsed; ++i)
          f.table.insert(f.table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(i * 7), 0});
        f.pixels = test::RandomRunLengthStream(random, nibbles, shape.width, shape.height);
        const DibBlock block{test::MakePackedDib(f)};

        const std::optional<DibBlock> strips = ConvertThroughDeviceBitmap(block, nullptr);
        HBITMAP bitmap = MakeDeviceBitmap(&block, nullptr);
        const std::optional<DibBlock> whole = ReadBackDeviceBitmap(bitmap, nullptr);
        if (bitmap) DeleteObject(bitmap);
        ASSERT_TRUE(strips && whole);
        EXPECT_TRUE(strips->bytes == whole->bytes);
        // The streams are made to reach the top strip most of the time.
        const auto top = whole->bytes.end() - static_cast<std::ptrdiff_t>(rowBytes * 100);
        drawnTopStrips += std::any_of(top, whole->bytes.end(), [](std::uint8_t v) { return v != 0; });
      }
    }
  }
  EXPECT_GE(drawnTopStrips, 12);
}

}  // namespace
}  // namespace malvedon
