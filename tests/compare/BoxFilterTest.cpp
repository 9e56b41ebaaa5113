/*
 * Holds the box filter against DirectBoxFilter, a slow version that adds up each window sample by
 * sample, and then pins results worked out by hand, the rounding of widths and the refusals. The
 * filters change the image in place, so the tests copy it first. BoxFilterImage returns the
 * largest sum of the three channel averages found at one pixel, or a status; SmoothImage makes the
 * same image without that measure, and BorderBaseline gives the measure of an all-zero image from
 * its size alone.
 */
#include "compare/BoxFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bitmap/MemoryBlock.h"
#include "bitmap/Status.h"
#include "TestImages.h"
#include "bitmap/CreateBlankDib.h"

namespace malvedon {
namespace {

using test::Image;
using test::MakeFilledImage;
using test::MakeImage;
using test::PixelAt;

// The filter as written down: for every pixel, the n × n window samples
// summed one by one, `border` (127 unless told) for each one outside the
// image.
int DirectBoxFilter(Image& slot, int requestedWidth, int border = 127) {
  // A negative width stays negative. The window loops then never run, while n * n is still
  // positive, so each pixel becomes 0 without a division by zero.
  const int n = NormalizeFilterWidth(requestedWidth);
  // Results go into the same block, so the windows must read from a copy; otherwise later pixels
  // would average values already filtered.
  const ByteBuffer source = slot->bytes;
  const BITMAPINFOHEADER h = ReadInfoHeader(source.data());
  const int w = h.biWidth;
  const int height = h.biHeight;
  const auto stride = static_cast<std::size_t>(DibRowBytes(24, w));
  const int half = n / 2;
  const int area = n * n;
  int best = 0;
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < w; ++j) {
      int sum[3] = {0, 0, 0};
      for (int k = 0; k < n; ++k) {
        for (int l = 0; l < n; ++l) {
          // The window is centred: with n = 3, half is 1 and the offsets are -1, 0 and 1.
          const int x = j + k - half;
          const int y = i + l - half;
          const bool outside = x < 0 || x >= w || y < 0 || y >= height;
          for (int c = 0; c < 3; ++c)
            sum[c] += outside ? border : source[kInfoHeaderBytes + y * stride + 3 * x + c];
        }
      }
      int total = 0;
      for (int c = 0; c < 3; ++c) {
        // Each channel is cut to a whole number before it is added, so the measure is the sum of
        // the three bytes stored. Only pixel bytes are written, which leaves row padding as it
        // was.
        PixelAt(slot, j, i)[c] = static_cast<std::uint8_t>(sum[c] / area);
        total += sum[c] / area;
      }
      best = std::max(best, total);
    }
  }
  return best;
}

TEST(BoxFilter, MatchesDirectWindowSumForEveryWidthAndShape) {
  struct Shape { int width, height; };
  // Widths 1 to 3 and from 4 on, odd and even: the horizontal sum runs in
  // four stretches once a row has four pixels.
  const Shape shapes[] = {{1, 1}, {1, 20}, {20, 1}, {2, 2}, {5, 3}, {4, 4}, {3, 3}, {6, 2},
                          {7, 3}, {17, 9}, {9, 17}, {8, 31}, {11, 6}, {37, 23}, {43, 5}};
  std::mt19937 random(2024);
  for (const Shape shape : shapes) {
    // The range runs past both ends of interest: negative widths blank the image, and 16 and 17
    // must act as 15.
    for (int width = -3; width <= 17; ++width) {
      // Random samples, and the extremes where the 16-bit sums peak.
      for (int fill = 0; fill < 3; ++fill) {
        auto byte = [&]() -> std::uint8_t {
          if (fill == 0) return static_cast<std::uint8_t>(random());
          // With every sample 255, a 15-wide window sums to 15 x 15 x 255 = 57375, which still
          // fits in 16 bits; a 17-wide one would reach 73695.
          return fill == 1 ? 255 : static_cast<std::uint8_t>(random() % 2 ? 255 : 0);
        };
        Image filtered = MakeImage(shape.width, shape.height, [&](std::size_t) { return byte(); });
        Image expected;
        // All three images start from the same bytes, because each filter overwrites the one it is
        // given.
        expected = filtered;
        Image smoothed;
        smoothed = filtered;
        const int expectedBest = DirectBoxFilter(expected, width);
        const int best = BoxFilterImage(filtered, width);
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", width "
                                        << width << ", fill " << fill);
        EXPECT_EQ(best, expectedBest);
        // Header, pixels and row padding alike.
        EXPECT_EQ(filtered->bytes, expected->bytes);
        // The filter without its measure makes the same image.
        EXPECT_EQ(SmoothImage(smoothed, width), 0);
        EXPECT_EQ(smoothed->bytes, expected->bytes);
      }
    }
  }
}

TEST(BoxFilter, OtherBorderValuesMatchTheDirectWindowSum) {
  std::mt19937 random(7);
  for (const int border : {0, 1, 200, 255}) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{17, 9}, std::pair{3, 30}}) {
      // Width -1 reads no samples, so there the border value must make no difference.
      for (const int width : {-1, 1, 3, 7, 15}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << ", width " << width << ", border " << border);
        Image filtered = MakeImage(w, h, [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
        Image expected;
        expected = filtered;
        const int expectedBest = DirectBoxFilter(expected, width, border);
        EXPECT_EQ(BoxFilterImageWithBorder(filtered, width, static_cast<std::uint8_t>(border)), expectedBest);
        EXPECT_EQ(filtered->bytes, expected->bytes);
      }
    }
  }
}

TEST(BoxFilter, BorderBaselineIsWhatAnAllZeroImageMeasures) {
  // With width 15 the window reaches 7 pixels each way, so an 8 x 8 image lies wholly inside every
  // window: (225 - 64) x 127 / 225 gives 90 a channel. In the 40 x 30 image a window never covers
  // all of it.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}, std::pair{2, 2}, std::pair{3, 9},
                             std::pair{7, 7}, std::pair{8, 8}, std::pair{40, 30}}) {
    for (int width = -4; width <= 17; ++width) {
      Image zero = MakeFilledImage(w, h, 0);
      EXPECT_EQ(BorderBaseline(w, h, width), BoxFilterImage(zero, width))
          << w << " x " << h << ", width " << width;
    }
  }
  // An image without pixels has nothing to measure.
  EXPECT_EQ(BorderBaseline(0, 5, 3), 0);
}

TEST(BoxFilter, AllZeroImageTakesBorderValueAtEdgesAndCorners) {
  Image slot = MakeFilledImage(5, 4, 0);
  // A corner window has 5 of its 9 samples outside: 5 x 127 / 9 = 70, and three channels make 210.
  // On an edge 3 are outside, giving 42, and inside none are.
  EXPECT_EQ(BoxFilterImage(slot, 3), 210);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool edgeX = x == 0 || x == 4;
      const bool edgeY = y == 0 || y == 3;
      const int expected = edgeX && edgeY ? 70 : edgeX || edgeY ? 42 : 0;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(PixelAt(slot, x, y)[c], expected) << x << ", " << y;
    }
  }

  // In an image one pixel thick, the window at an end holds only 2 real samples: 7 x 127 / 9 = 98,
  // times three channels is 294.
  for (const auto& [w, h] : {std::pair{1, 6}, std::pair{6, 1}, std::pair{1, 2}}) {
    Image line = MakeFilledImage(w, h, 0);
    EXPECT_EQ(BoxFilterImage(line, 3), 294) << w << " x " << h;
  }
}

TEST(BoxFilter, SinglePixelWithWidthThreeIsMostlyBorder) {
  // Eight border samples sum to 1016. Adding 0 gives 1016 / 9 = 112, and adding 255 gives 1271 / 9
  // = 141, both rounded down.
  for (const auto& [value, expected] : {std::pair{0, 112}, std::pair{255, 141}}) {
    Image slot = MakeFilledImage(1, 1, static_cast<std::uint8_t>(value));
    EXPECT_EQ(BoxFilterImage(slot, 3), 3 * expected);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(PixelAt(slot, 0, 0)[c], expected);
  }
}

TEST(BoxFilter, WidthsNormaliseToOddAtMostFifteen) {
  std::mt19937 random(7);
  auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  // The image is larger than the widest window both ways, so some windows lie wholly inside and
  // real samples, not just the border, tell the widths apart.
  const Image original = MakeImage(19, 18, [&](std::size_t) { return byte(); });
  struct Case { int width, same; };
  // Even widths go up to the next odd number, negative ones included, so -4 becomes -3 and 0
  // becomes 1. Anything above 15 becomes 15.
  for (const Case c : {Case{2, 3}, Case{14, 15}, Case{16, 15}, Case{99, 15}, Case{0, 1},
                       Case{-2, -1}, Case{-4, -3}}) {
    Image a = original;
    Image b = original;
    EXPECT_EQ(BoxFilterImage(a, c.width), BoxFilterImage(b, c.same)) << c.width;
    EXPECT_EQ(a->bytes, b->bytes) << c.width;
  }
}

TEST(BoxFilter, WidthOneKeepsImageAndReportsLargestChannelSum) {
  Image slot = MakeFilledImage(3, 2, 10);
  PixelAt(slot, 2, 1)[0] = 200;
  PixelAt(slot, 2, 1)[2] = 90;
  const ByteBuffer before = slot->bytes;
  // The changed pixel holds 200, 10 and 90, which sum to 300; the others reach 30.
  EXPECT_EQ(BoxFilterImage(slot, 1), 300);
  EXPECT_EQ(slot->bytes, before);
}

TEST(BoxFilter, NegativeWidthBlanksPixelsButNotPadding) {
  for (const int width : {-1, -3}) {
    Image slot = MakeFilledImage(3, 2, 200);
    EXPECT_EQ(BoxFilterImage(slot, width), 0);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(PixelAt(slot, x, y)[c], 0);
      // Three pixels fill 9 of the 12 bytes in a row, and the last three are padding that must
      // keep its 200.
      for (int p = 9; p < 12; ++p) EXPECT_EQ(PixelAt(slot, 0, y)[p], 200);
    }
  }
}

TEST(BoxFilter, RefusalsLeaveBlockUnchanged) {
  Image empty;
  EXPECT_EQ(BoxFilterImage(empty, 3), kStatusNoInput);
  EXPECT_FALSE(empty);

  struct Case {
    const char* what;
    void (*spoil)(ByteBuffer&);
    int status;
  };
  // The offsets are header fields: 0 the size, 4 the width, 8 the height, 14 the bit count and 32
  // the colours used. A table of 1000 colours needs 4000 bytes, far more than this 76-byte block.
  // Empty or negative dimensions are no error and measure 0.
  const Case cases[] = {
      {"core header", [](ByteBuffer& b) { PutU32(&b[0], kCoreHeaderBytes); },
       kStatusNotAccessible},
      {"shorter than a header", [](ByteBuffer& b) { b.resize(kInfoHeaderBytes - 1); },
       kStatusNotAccessible},
      {"pixels cut short", [](ByteBuffer& b) { b.pop_back(); }, kStatusNotAccessible},
      {"colour table past the end", [](ByteBuffer& b) { PutU32(&b[32], 1000); },
       kStatusNotAccessible},
      {"8 bits per pixel", [](ByteBuffer& b) {
         PutU16(&b[14], 8);
         PutU32(&b[32], 2);  // a table that fits in the block
       }, kStatusNot24Bit},
      {"16 bits per pixel", [](ByteBuffer& b) { PutU16(&b[14], 16); },
       kStatusNot24Bit},
      {"32 bits per pixel", [](ByteBuffer& b) { PutU16(&b[14], 32); },
       kStatusNot24Bit},
      {"no width", [](ByteBuffer& b) { PutI32(&b[4], 0); }, 0},
      {"negative width", [](ByteBuffer& b) { PutI32(&b[4], -4); }, 0},
      {"no height", [](ByteBuffer& b) { PutI32(&b[8], 0); }, 0},
      {"negative height", [](ByteBuffer& b) { PutI32(&b[8], -3); }, 0},
  };
  for (const Case& c : cases) {
    Image slot = MakeFilledImage(4, 3, 9);
    c.spoil(slot->bytes);
    // Taken after the spoiling, so it is the spoiled block that must stay as it is.
    const ByteBuffer before = slot->bytes;
    EXPECT_EQ(BoxFilterImage(slot, 3), c.status) << c.what;
    EXPECT_EQ(slot->bytes, before) << c.what;
    // SmoothImage has no measure to return: a negative status passes through, and anything else
    // becomes 0.
    EXPECT_EQ(SmoothImage(slot, 3), std::min(c.status, 0)) << c.what;
    EXPECT_EQ(slot->bytes, before) << c.what;
  }
}

TEST(BoxFilter, NoMemoryForSourceRowsRefusesUnchanged) {
  Image slot = MakeFilledImage(6, 5, 33);
  const ByteBuffer before = slot->bytes;
  // The memory must be obtained before the first pixel is written, or a refusal would leave a
  // half-filtered image.
  FailNthAllocation(1);
  const int status = BoxFilterImage(slot, 3);
  FailNthAllocation(0);
  EXPECT_EQ(status, kStatusNotAccessible);
  EXPECT_EQ(slot->bytes, before);
  // With memory to spare the same call filters.
  EXPECT_GE(BoxFilterImage(slot, 3), 0);
  // The border changes this evenly filled image, which gives the unchanged result above its
  // meaning.
  EXPECT_NE(slot->bytes, before);
}

}  // namespace
}  // namespace malvedon
