#include "compare/RawDifference.h"

#include <gtest/gtest.h>

#include "TestImages.h"
#include "bitmap/CreateBlankDib.h"

namespace malvedon {
namespace {

using test::PixelAt;

TEST(RawDifference, CountsEveryChangedPixelAndTheLargestSum) {
  // Width 3: one padding byte per row, which must not count.
  std::optional<DibBlock> a = CreateBlankDib(3, 4);
  std::optional<DibBlock> b = CreateBlankDib(3, 4);
  ASSERT_TRUE(a && b);
  std::optional<RawDifference> same = MeasureRawDifference(*a, *b);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->changedPixels, 0u);
  EXPECT_EQ(same->totalPixels, 12u);
  EXPECT_EQ(same->largestSum, 0);

  PixelAt(*b, 0, 0)[2] = 1;      // one level in one channel: changed, though grey would round it away
  PixelAt(*b, 2, 3)[0] = 200;    // the last pixel of the last row
  PixelAt(*a, 2, 3)[1] = 30;     // 200 + 30
  PixelAt(*b, 1, 1)[0] = 9;
  PixelAt(*a, 1, 1)[0] = 9;      // equal in both: unchanged
  b->bytes.back() = 0xEE;        // row padding
  const std::optional<RawDifference> d = MeasureRawDifference(*a, *b);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->changedPixels, 2u);
  EXPECT_EQ(d->largestSum, 230);
}

TEST(RawDifference, NoneForImagesThatCannotBeCompared) {
  const std::optional<DibBlock> a = CreateBlankDib(3, 4);
  const std::optional<DibBlock> taller = CreateBlankDib(3, 5);
  std::optional<DibBlock> shortBlock = CreateBlankDib(3, 4);
  shortBlock->bytes.pop_back();
  std::optional<DibBlock> eightBit = CreateBlankDib(3, 4);
  PutU16(eightBit->bytes.data() + 14, 8);
  const DibBlock empty;
  EXPECT_FALSE(MeasureRawDifference(*a, *taller));
  EXPECT_FALSE(MeasureRawDifference(*a, *shortBlock));
  EXPECT_FALSE(MeasureRawDifference(*eightBit, *a));
  EXPECT_FALSE(MeasureRawDifference(*a, empty));
}

}  // namespace
}  // namespace malvedon
