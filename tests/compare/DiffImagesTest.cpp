/*
 * Checks the in-place difference of two 24-bit images: the second image becomes a grey picture of
 * the change, and the result is the spread between the largest and smallest summed channel
 * difference. A plain per-pixel reference is run beside the vector and portable routines on
 * generated images, and small hand-made images pin down exact values, row padding and the last
 * row. Refused input is recognised by its status, which comes back through the same int as the
 * spread. The second image is overwritten on success, so tests that need its old bytes copy them
 * first.
 */
#include "compare/DiffImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "bitmap/Status.h"
#include "TestImages.h"
#include "bitmap/CreateBlankDib.h"

namespace malvedon {
namespace {

using test::Image;
using test::MakeFilledImage;
using test::MakeImage;
using test::PixelAt;
using Bytes = ByteBuffer;

// Row length with padding, so that row y starts at y times this: 16 bytes for width 5, though its
// pixels fill only 15.
std::size_t Stride(int width) { return static_cast<std::size_t>(DibRowBytes(24, width)); }

// The difference as written down, pixel by pixel at the stored stride.
int DirectDiff(const Image& first, Image& second, int width, int height) {
  // The sum of three channel differences lies in 0 to 765, so the first pixel replaces the
  // starting smallest of 1000.
  int largest = 0;
  int smallest = 1000;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t o = kInfoHeaderBytes + static_cast<std::size_t>(y) * Stride(width) +
                            3 * static_cast<std::size_t>(x);
      const std::uint8_t* a = first->bytes.data() + o;
      std::uint8_t* b = second->bytes.data() + o;
      const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      largest = std::max(largest, d);
      smallest = std::min(smallest, d);
      // Rounds down, and 765 / 3 = 255 still fits a byte. Both source values were read into d
      // before this overwrites the second image.
      b[0] = b[1] = b[2] = static_cast<std::uint8_t>(d / 3);
    }
  }
  // A range, not a maximum: if every pixel differs by the same amount the result is 0, however
  // large that amount is.
  return largest - smallest;
}

TEST(DiffImages, MatchesDirectDifferenceAtEveryWidth) {
  std::mt19937 random(99);
  // Widths around the 16-pixel steps of the vector path and the pixel
  // chunks of the portable one, and narrow ones; both paths.
  for (const auto diff : {&DiffImages, &DiffImagesPortable})
  for (const int width : {1, 2, 3, 5, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 129, 130}) {
    for (const int height : {1, 4}) {
      for (const int spread : {256, 9, 0}) {
        // spread 9: nearly equal images, so that both ends of the range move.
        // spread 0: channels of 0 and 255 against themselves or each other,
        // so that sums of 0, 255, 510 and 765 meet.
        const Image first = MakeImage(width, height, [&](std::size_t) {
          return static_cast<std::uint8_t>(spread == 0 ? (random() % 2) * 255 : random());
        });
        Image second = MakeImage(width, height, [&](std::size_t i) {
          const int base = first->bytes[kInfoHeaderBytes + i];
          // Spread 9 moves each byte by -4 to +4, and the clamp below stops a wrap: base 2 with -4
          // gives 0, not 254.
          const int v = spread == 256 ? static_cast<int>(random() % 256)
                        : spread == 9 ? base + static_cast<int>(random() % 9) - 4
                                      : (random() % 2 == 0 ? base : 255 - base);
          return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        });
        Image expected;
        // The reference overwrites its second image too, so it needs its own copy taken before the
        // routine under test runs.
        expected = second;
        const Bytes firstBefore = first->bytes;
        SCOPED_TRACE(testing::Message() << width << " x " << height << ", spread " << spread
                                        << (diff == &DiffImages ? "" : ", portable"));
        EXPECT_EQ(diff(first, second), DirectDiff(first, expected, width, height));
        // Compares the whole block, so a changed header or padding byte fails as well; the
        // reference writes pixel bytes only.
        EXPECT_EQ(second->bytes, expected->bytes);
        EXPECT_EQ(first->bytes, firstBefore);
      }
    }
  }
}

// The second image starts as random bytes, so zeros afterwards show that the pixels were really
// written.
TEST(DiffImages, IdenticalImagesGiveZero) {
  std::mt19937 random(5);
  const Image first = MakeImage(7, 5, [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
  Image second = first;
  EXPECT_EQ(DiffImages(first, second), 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(PixelAt(second, x, y)[c], 0);
}

// Every pixel sums to 3 × 255 = 765, so the range is 765 - 765 = 0 while the grey is 255. A result
// of 0 therefore does not mean equal images.
TEST(DiffImages, BlackAgainstWhiteIsAllWhiteWithZeroRange) {
  const Image black = MakeFilledImage(6, 3, 0);
  Image white = MakeFilledImage(6, 3, 255);
  EXPECT_EQ(DiffImages(black, white), 0);
  for (std::size_t i = kInfoHeaderBytes; i < white->bytes.size(); ++i)
    EXPECT_EQ(white->bytes[i], 255);  // 6 × 3 bytes fill each row: no padding
}

TEST(DiffImages, OnePixelDifferingByThirtyPerChannelGivesNinety) {
  const Image first = MakeFilledImage(4, 4, 100);
  Image second = MakeFilledImage(4, 4, 100);
  // One channel goes down and two go up: absolute values keep them from cancelling, so 30 + 30 +
  // 30 = 90 and the grey is 90 / 3 = 30. The untouched pixels supply the smallest sum, 0.
  std::uint8_t* p = PixelAt(second, 2, 1);
  p[0] = 130;
  p[1] = 70;
  p[2] = 130;
  EXPECT_EQ(DiffImages(first, second), 90);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(PixelAt(second, x, y)[c], x == 2 && y == 1 ? 30 : 0) << x << ", " << y;
}

TEST(DiffImages, ComparesEveryPixelAtStoredStrideAndKeepsPadding) {
  // 3 × 3: 9 bytes of pixels and 3 of padding per row; every byte differs
  // from the black first image by its own amount.
  const Image first = MakeFilledImage(3, 3, 0);
  // At most 36 bytes, so the largest value is 7 × 35 + 1 = 246 and no cast wraps.
  Image second = MakeImage(3, 3, [](std::size_t i) { return static_cast<std::uint8_t>(7 * i + 1); });
  const Bytes before = second->bytes;
  // Turns a pixel position into a byte offset in the block and reads the copy made before the
  // difference. With x = 0, a c of 9 to 11 reaches the row's padding.
  auto was = [&](int x, int y, int c) {
    return before[static_cast<std::size_t>(PixelAt(second, x, y) + c - second->bytes.data())];
  };
  DiffImages(first, second);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Against black the sum is just the pixel's own channels: the first pixel holds 1, 8 and 15,
      // giving 24 / 3 = 8.
      const int grey = (was(x, y, 0) + was(x, y, 1) + was(x, y, 2)) / 3;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(PixelAt(second, x, y)[c], grey) << x << ", " << y;
    }
    for (int p = 9; p < 12; ++p) EXPECT_EQ(PixelAt(second, 0, y)[p], was(0, y, p)) << y;
  }
}

TEST(DiffImages, SeesDifferenceInLastRow) {
  // Width 5: 15 bytes of pixels per 16-byte row. Taking rows as 15 bytes
  // would never reach the last pixel of the last row.
  const Image first = MakeFilledImage(5, 4, 50);
  Image second = MakeFilledImage(5, 4, 50);
  // This pixel starts 3 × 16 + 12 = 60 bytes into the pixel data, just past the 4 × 15 = 60 bytes
  // that unpadded rows would cover.
  PixelAt(second, 4, 3)[2] = 80;
  EXPECT_EQ(DiffImages(first, second), 30);
  EXPECT_EQ(PixelAt(second, 4, 3)[0], 10);
  EXPECT_EQ(PixelAt(second, 3, 3)[0], 0);
  EXPECT_EQ(PixelAt(second, 0, 3)[15], 50);  // the row's padding byte
}

// Each case damages one or both headers or buffers and expects a status with no byte written.
// Cases with two faults fix which is reported: header before depth, depth before size.
TEST(DiffImages, RefusalsLeaveBothImagesUnchanged) {
  using Spoil = void (*)(Bytes&);
  const Spoil none = [](Bytes&) {};
  const Spoil core = [](Bytes& b) { PutU32(&b[0], kCoreHeaderBytes); };
  const Spoil sixteenBits = [](Bytes& b) { PutU16(&b[14], 16); };
  const Spoil cutShort = [](Bytes& b) { b.pop_back(); };
  const Spoil noHeader = [](Bytes& b) { b.resize(kInfoHeaderBytes - 1); };
  // Only the header grows, not the buffer, so the pixels are also too few for 11 rows; the
  // expected status is still the size mismatch.
  const Spoil tallerByOne = [](Bytes& b) { PutI32(&b[8], ReadInfoHeader(b.data()).biHeight + 1); };
  const Spoil widerByOne = [](Bytes& b) { PutI32(&b[4], ReadInfoHeader(b.data()).biWidth + 1); };
  // Used on both images at once, so that their sizes agree and the size mismatch does not answer
  // first.
  const Spoil noWidth = [](Bytes& b) { PutI32(&b[4], 0); };
  const Spoil noHeight = [](Bytes& b) { PutI32(&b[8], 0); };
  const Spoil negativeWidth = [](Bytes& b) { PutI32(&b[4], -10); };
  struct Case {
    const char* what;
    Spoil first, second;
    int status;
  };
  const Case cases[] = {
      {"first 16-bit", sixteenBits, none, kStatusNot24Bit},
      {"second 16-bit", none, sixteenBits, kStatusNot24Bit},
      {"first core header", core, none, kStatusNotAccessible},
      {"second core header", none, core, kStatusNotAccessible},
      {"core header before depth", sixteenBits, core, kStatusNotAccessible},
      {"first shorter than a header", noHeader, none, kStatusNotAccessible},
      {"second pixels cut short", none, cutShort, kStatusNotAccessible},
      {"10 x 10 against 10 x 11", none, tallerByOne, kStatusSizesDiffer},
      {"widths differ", widerByOne, none, kStatusSizesDiffer},
      {"depth before size", sixteenBits, tallerByOne, kStatusNot24Bit},
      {"zero width", noWidth, noWidth, kStatusNothingToCompare},
      {"zero height", noHeight, noHeight, kStatusNothingToCompare},
      {"negative width", negativeWidth, negativeWidth, kStatusNothingToCompare},
  };
  for (const Case& c : cases) {
    Image first = MakeFilledImage(10, 10, 1);
    Image second = MakeFilledImage(10, 10, 200);
    c.first(first->bytes);
    c.second(second->bytes);
    // Copied after the damage, since the refusal must preserve the images as they were handed
    // over.
    const Bytes firstBefore = first->bytes;
    const Bytes secondBefore = second->bytes;
    EXPECT_EQ(DiffImages(first, second), c.status) << c.what;
    EXPECT_EQ(first->bytes, firstBefore) << c.what;
    EXPECT_EQ(second->bytes, secondBefore) << c.what;
  }

  // Default-constructed, so it holds no block at all, unlike the cases above whose blocks exist
  // but are damaged.
  Image empty;
  Image image = MakeFilledImage(2, 2, 7);
  const Bytes before = image->bytes;
  EXPECT_EQ(DiffImages(empty, image), kStatusNoInput);
  EXPECT_EQ(DiffImages(image, empty), kStatusNoInput);
  EXPECT_EQ(image->bytes, before);
}

}  // namespace
}  // namespace malvedon
