/*
 * Checks the 24-bit header field by field, then the blocks CreateBlankDib makes from a width and a
 * height: one buffer with the header first and zeroed, padded rows after it. Negative or enormous
 * sizes and refused memory must give no block.
 */
#include "bitmap/CreateBlankDib.h"

#include <gtest/gtest.h>

#include <climits>

namespace malvedon {
namespace {

TEST(CreateBlankDib, HeaderIsThatOfA24BitImage) {
  const BITMAPINFOHEADER h = Make24BitInfoHeader(5, -2, 77);
  EXPECT_EQ(h.biSize, kInfoHeaderBytes);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, -2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biSizeImage, 77u);
  // The OR is zero only if all four fields are zero.
  EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter | static_cast<std::int32_t>(h.biClrUsed | h.biClrImportant), 0);
}

TEST(CreateBlankDib, SizesRowsToFourBytesWithoutTruncation) {
  const std::optional<DibBlock> small = CreateBlankDib(5, 2);
  ASSERT_TRUE(small.has_value());
  // Five pixels take 15 bytes, padded to 16; two rows make 32, and the 40-byte header brings the
  // block to 72.
  EXPECT_EQ(small->bytes.size(), 72u);
  EXPECT_EQ(ReadInfoHeader(small->bytes.data()).biSizeImage, 32u);
  EXPECT_EQ(ByteBuffer(small->bytes.begin() + kInfoHeaderBytes, small->bytes.end()),
            ByteBuffer(32, 0));

  // 100000 pixels make 300000-byte rows, past what 16 bits can hold.
  const std::optional<DibBlock> wide = CreateBlankDib(100000, 2);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(ReadInfoHeader(wide->bytes.data()).biSizeImage, 600000u);

  const std::optional<DibBlock> empty = CreateBlankDib(0, 0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->bytes.size(), 40u);

  EXPECT_FALSE(CreateBlankDib(5, -2).has_value());
  EXPECT_FALSE(CreateBlankDib(-5, -2).has_value());
  EXPECT_FALSE(CreateBlankDib(INT32_MAX, INT32_MAX).has_value());
  // The next allocation fails; 0 switches the fault off again.
  FailNthAllocation(1);
  EXPECT_FALSE(CreateBlankDib(5, 2).has_value());
  FailNthAllocation(0);
}

}  // namespace
}  // namespace malvedon
