// DibBlock: new, duplicated and located blocks.
#include "bitmap/DibBlock.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TestImages.h"
#include "bitmap/Status.h"

namespace malvedon {
namespace {

using test::PatternBytes;

TEST(DibBlock, DuplicateCopiesEveryByte) {
  // Blocks of any content and size, including bytes past the pixel array that
  // no header accounts for.
  for (const std::size_t size : {0u, 1u, 40u, 1000u}) {
    DibBlock source;
    source.bytes = PatternBytes(size, 3);
    std::optional<DibBlock> copy = DuplicateDibBlock(source);
    ASSERT_TRUE(copy) << size;
    EXPECT_EQ(copy->bytes, source.bytes);
    if (size == 0) continue;
    // Changing the copy must leave the source alone, which shows that each owns its bytes. The
    // empty block is skipped above because it has no first byte.
    copy->bytes[0] ^= 0xFF;
    EXPECT_NE(copy->bytes[0], source.bytes[0]);
  }
  DibBlock source;
  source.bytes = PatternBytes(64);
  FailNthAllocation(1);
  // The result is kept so that the fault is off again before it is checked.
  const std::optional<DibBlock> refused = DuplicateDibBlock(source);
  FailNthAllocation(0);
  EXPECT_FALSE(refused);
}

TEST(DibBlock, Locate24BitPixelsFindsRowsOrTheRefusal) {
  // Width 5: rows of 15 bytes stored in 16.
  test::Image image = test::MakeFilledImage(5, 3, 7);
  Pixels24 p;
  ASSERT_EQ(Locate24BitPixels(*image, p), kStatusOk);
  EXPECT_EQ(p.offset, kInfoHeaderBytes);
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(p.stride, 16u);
  EXPECT_TRUE(p.rowsFit);

  // The byte taken away is only padding, yet the rows no longer count as fitting, because the last
  // row needs its full stride. The status stays kStatusOk, so a caller must look at rowsFit as
  // well before it touches pixels.
  image->bytes.pop_back();  // one byte short of the last row
  ASSERT_EQ(Locate24BitPixels(*image, p), kStatusOk);
  EXPECT_FALSE(p.rowsFit);

  struct Case {
    const char* what;
    std::uint32_t size;
    std::uint16_t bits;
    std::int32_t width;
    int status;
    bool rowsFit;
  };
  // The first two cases are refused by status. A zero or negative width passes with kStatusOk and
  // is held back by rowsFit alone.
  for (const Case& c : {Case{"core header", kCoreHeaderBytes, 24, 5, kStatusNotAccessible, false},
                        Case{"8 bits", kInfoHeaderBytes, 8, 5, kStatusNot24Bit, false},
                        Case{"no width", kInfoHeaderBytes, 24, 0, kStatusOk, false},
                        Case{"negative width", kInfoHeaderBytes, 24, -5, kStatusOk, false}}) {
    test::Image other = test::MakeFilledImage(5, 3, 7);
    PutU32(other->bytes.data() + kBiSizeOffset, c.size);
    PutU16(other->bytes.data() + kBiBitCountOffset, c.bits);
    PutI32(other->bytes.data() + kBiWidthOffset, c.width);
    // With 0 here, an 8-bit header would claim 256 colours, or 1024 bytes, more than this block of
    // 88 bytes holds. One colour fits, so the bit depth alone decides the status.
    PutU32(other->bytes.data() + kBiClrUsedOffset, c.bits == 8 ? 1 : 0);  // a table the block holds
    Pixels24 q;
    EXPECT_EQ(Locate24BitPixels(*other, q), c.status) << c.what;
    EXPECT_EQ(q.rowsFit, c.rowsFit) << c.what;
  }
  DibBlock tooShort;
  tooShort.bytes.resize(20);
  EXPECT_EQ(Locate24BitPixels(tooShort, p), kStatusNotAccessible);
}

TEST(DibBlock, QueryDibHeaderFillsSizeAndColourCountWhenZero) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = 5;
  h.biHeight = -3;
  h.biBitCount = 8;
  DibBlock block;
  // The block holds a header and nothing else, neither table nor pixels, and the query must still
  // answer.
  block.bytes.resize(kInfoHeaderBytes);
  WriteInfoHeader(block.bytes.data(), h);
  const std::optional<BITMAPINFOHEADER> q = QueryDibHeader(block);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->biSizeImage, 24u) << "three rows of 8 bytes, whichever way up";
  EXPECT_EQ(q->biClrUsed, 256u);
  EXPECT_EQ(ReadInfoHeader(block.bytes.data()).biSizeImage, 0u) << "the block is not changed";
  // Values that are not zero come back as they stand, even where they do not match the dimensions.
  h.biSizeImage = 99;
  h.biClrUsed = 3;
  WriteInfoHeader(block.bytes.data(), h);
  EXPECT_EQ(QueryDibHeader(block)->biSizeImage, 99u);
  EXPECT_EQ(QueryDibHeader(block)->biClrUsed, 3u);
  // One byte less than the header needs.
  block.bytes.resize(39);
  EXPECT_FALSE(QueryDibHeader(block));
}

}  // namespace
}  // namespace malvedon
