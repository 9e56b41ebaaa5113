#include "compare/FilteredDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "TestImages.h"
#include "bitmap/MemoryBlock.h"
#include "compare/BoxFilter.h"
#include "compare/DiffImages.h"

namespace malvedon {
namespace {

using test::Image;
using test::MakeImage;

// The chain the sweep stands for, step by step; the second image becomes
// the difference. Returns the measure.
int StepByStep(Image& first, Image& second, int width) {
  EXPECT_GE(SmoothImage(first, width), 0);
  EXPECT_GE(SmoothImage(second, width), 0);
  EXPECT_GE(DiffImages(first, second), 0);
  return BoxFilterImage(second, width);
}

// The sweep on copies of the pair with vectors of at most `vectorBits`
// bits, advanced in steps of `rows` rows (0: at once to the end); each row
// it calls final must already hold what the chain gives. Returns the
// measure; `second` becomes the difference.
int Swept(const Image& first, Image& second, int width, int vectorBits, std::uint64_t rows, const Image& expected) {
  FilteredDifference sweep;
  SweepStep failed = SweepStep::kNone;
  EXPECT_TRUE(StartFilteredDifference(sweep, *first, *second, width, failed));
  EXPECT_EQ(failed, SweepStep::kNone);
  sweep.vectorBits = std::min(sweep.vectorBits, vectorBits);
  const std::uint64_t offset = static_cast<std::uint64_t>(sweep.second - second->bytes.data());
  if (rows > 0) {
    std::uint64_t asked = 0;
    while (asked < sweep.height) {
      asked += rows;
      const std::uint64_t done = AdvanceFilteredDifference(sweep, asked);
      EXPECT_GE(done, std::min(asked, sweep.height));
      for (std::uint64_t k = offset; k < offset + done * sweep.stride; ++k) {
        if (second->bytes[k] != expected->bytes[k]) {
          ADD_FAILURE() << "byte " << k << " not final after " << done << " rows";
          break;
        }
      }
    }
  }
  return FinishFilteredDifference(sweep);
}

struct Shape {
  int width, height;
};

TEST(FilteredDifference, GivesTheBytesAndMeasureOfTheStepByStepChain) {
  // Single pixels, single rows and columns, rows with and without padding,
  // images smaller than the window, rows longer than a stretch of the
  // horizontal sum (1024 values: 342 pixels and more), and images tall
  // enough for the difference rows to go round their ring.
  const Shape shapes[] = {{1, 1},  {1, 9},   {9, 1},  {2, 2},   {3, 3},   {4, 4},  {5, 7},   {7, 5},
                          {8, 8},  {13, 2},  {2, 13}, {16, 17}, {17, 16}, {31, 3}, {1, 40},  {40, 1},
                          {33, 21}, {341, 3}, {342, 3}, {343, 19}, {700, 2}};
  std::mt19937 random(23);
  for (const Shape shape : shapes) {
    for (int width = 2; width <= 16; ++width) {
      // Random samples, all 255 against all 0 (the largest sums and
      // differences), 0 and 255 at random, and equal images.
      for (int fill = 0; fill < 4; ++fill) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height) + ", width " +
                     std::to_string(width) + ", fill " + std::to_string(fill));
        auto byte = [&](int image) -> std::uint8_t {
          switch (fill) {
            case 0: return static_cast<std::uint8_t>(random());
            case 1: return image == 0 ? 255 : 0;
            case 2: return random() % 2 ? 255 : 0;
            default: return 77;
          }
        };
        const Image first = MakeImage(shape.width, shape.height, [&](std::size_t) { return byte(0); });
        const Image second = MakeImage(shape.width, shape.height, [&](std::size_t) { return byte(1); });
        ASSERT_TRUE(CanSweepFilteredDifference(*first, *second, width));
        Image chainFirst;
        chainFirst = first;
        Image expected;
        expected = second;
        const int measure = StepByStep(chainFirst, expected, width);
        // 512- and 256-bit vectors where the processor has them, and none.
        for (const int vectorBits : {512, 256, 0}) {
          for (const std::uint64_t rows : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5}}) {
            Image swept;
            swept = second;
            EXPECT_EQ(Swept(first, swept, width, vectorBits, rows, expected), measure);
            EXPECT_TRUE(swept->bytes == expected->bytes) << vectorBits << "-bit vectors, rows " << rows;
          }
        }
      }
    }
  }
}

TEST(FilteredDifference, LeavesTheFirstImageAsItIs) {
  std::mt19937 random(5);
  const Image first = MakeImage(19, 11, [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
  const Image second = MakeImage(19, 11, [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
  Image copy;
  copy = first;
  Image swept;
  swept = second;
  FilteredDifference sweep;
  SweepStep failed = SweepStep::kNone;
  ASSERT_TRUE(StartFilteredDifference(sweep, *copy, *swept, 15, failed));
  FinishFilteredDifference(sweep);
  EXPECT_TRUE(copy->bytes == first->bytes);
}

TEST(FilteredDifference, AppliesOnlyWhereTheChainWouldFilterEqualTwentyFourBitImages) {
  const Image a = MakeImage(6, 4, [](std::size_t) { return 1; });
  const Image b = MakeImage(6, 4, [](std::size_t) { return 2; });
  // Widths that normalise to 1 or below filter nothing: the chain decides.
  for (const int width : {-5, -2, -1, 0, 1}) EXPECT_FALSE(CanSweepFilteredDifference(*a, *b, width)) << width;
  for (const int width : {2, 3, 14, 15, 16, 99}) EXPECT_TRUE(CanSweepFilteredDifference(*a, *b, width)) << width;
  EXPECT_FALSE(CanSweepFilteredDifference(*a, *MakeImage(6, 5, [](std::size_t) { return 2; }), 3));
  EXPECT_FALSE(CanSweepFilteredDifference(*a, *MakeImage(5, 4, [](std::size_t) { return 2; }), 3));
  Image cut;
  cut = b;
  cut->bytes.resize(cut->bytes.size() - 1);
  EXPECT_FALSE(CanSweepFilteredDifference(*a, *cut, 3));
  Image empty = MakeImage(0, 4, [](std::size_t) { return 2; });
  EXPECT_FALSE(CanSweepFilteredDifference(*empty, *empty, 3));
  Image eight;
  eight = b;
  PutU16(eight->bytes.data() + kBiBitCountOffset, 8);
  EXPECT_FALSE(CanSweepFilteredDifference(*a, *eight, 3));
  EXPECT_FALSE(CanSweepFilteredDifference(*eight, *a, 3));
}

TEST(FilteredDifference, AppliesOnlyWhereTheBlockLimitAllowsTheChainsFilter) {
  const Image a = MakeImage(200, 3, [](std::size_t) { return 1; });
  const std::uint64_t filterBytes = BoxFilterScratchBytes(200, 3, 15);
  const std::uint64_t previous = SetMaxBlockBytes(filterBytes);
  EXPECT_TRUE(CanSweepFilteredDifference(*a, *a, 15));
  SetMaxBlockBytes(filterBytes - 1);
  EXPECT_FALSE(CanSweepFilteredDifference(*a, *a, 15));
  SetMaxBlockBytes(previous);
}

TEST(FilteredDifference, FailedAllocationsNameTheChainsSteps) {
  const Image a = MakeImage(9, 9, [](std::size_t) { return 1; });
  Image b = MakeImage(9, 9, [](std::size_t) { return 200; });
  Image original;
  original = b;
  const SweepStep steps[] = {SweepStep::kFirstFilter, SweepStep::kSecondFilter, SweepStep::kFinalFilter};
  for (std::uint64_t n = 1; n <= 3; ++n) {
    FailNthAllocation(n);
    FilteredDifference sweep;
    SweepStep failed = SweepStep::kNone;
    EXPECT_FALSE(StartFilteredDifference(sweep, *a, *b, 5, failed));
    FailNthAllocation(0);
    EXPECT_EQ(failed, steps[n - 1]);
    EXPECT_TRUE(b->bytes == original->bytes);
  }
  FailNthAllocation(4);
  FilteredDifference sweep;
  SweepStep failed = SweepStep::kNone;
  EXPECT_TRUE(StartFilteredDifference(sweep, *a, *b, 5, failed));
  FailNthAllocation(0);
}

}  // namespace
}  // namespace malvedon
