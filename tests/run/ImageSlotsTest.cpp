// Loading an image into a slot: the statuses, and what the slot holds after
// each: nothing, the image as read, or the image brought to 24 bits.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestFiles.h"
#include "bitmap/Status.h"
#include "platform/files/FileIo.h"
#include "run/ImageSlots.h"

namespace malvedon {
namespace {

using test::Bytes;

int LoadBytes(ImageSlot& slot, const Bytes& file) {
  PlatformFile f;
  if (!OpenMemoryForReading(file.data(), file.size(), f)) return 1;
  return LoadImageSlot(slot, f);
}

TEST(ImageSlots, ASlotHoldsNothingTheImageAsReadOrItsConversion) {
  test::BmpFields rgb;
  rgb.width = 2;
  rgb.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
  test::BmpFields indexed;
  indexed.width = 2;
  indexed.bitCount = 8;
  indexed.clrUsed = 2;
  indexed.table = {10, 20, 30, 0, 40, 50, 60, 0};
  indexed.pixels = {1, 0, 0, 0};
  test::BmpFields twoBits = indexed;
  twoBits.bitCount = 2;

  ImageSlot slot;
  ASSERT_EQ(LoadBytes(slot, test::MakeBmpBytes(rgb)), kStatusOk);
  ASSERT_TRUE(slot.block);
  EXPECT_EQ(slot.block->bytes, test::LoadBmpBytes(test::MakeBmpBytes(rgb))->bytes) << "kept as read";

  ASSERT_EQ(LoadBytes(slot, test::MakeBmpBytes(indexed)), kStatusOk);
  ASSERT_TRUE(slot.block);
  const BITMAPINFOHEADER h = test::HeaderOf(*slot.block);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(Bytes(slot.block->bytes.begin() + kInfoHeaderBytes, slot.block->bytes.end()),
            (Bytes{40, 50, 60, 10, 20, 30, 0, 0}));

  // Not convertible: the slot keeps the image as read.
  ASSERT_EQ(LoadBytes(slot, test::MakeBmpBytes(twoBits)), kStatusConversionFailed);
  ASSERT_TRUE(slot.block);
  EXPECT_EQ(slot.block->bytes, test::LoadBmpBytes(test::MakeBmpBytes(twoBits))->bytes);

  // Unreadable: the slot is left empty, whatever it held.
  ASSERT_EQ(LoadBytes(slot, Bytes{'B', 'M', 1, 2}), kStatusNoInput);
  EXPECT_FALSE(slot.block);
  ASSERT_EQ(LoadBytes(slot, test::MakeBmpBytes(rgb)), kStatusOk);
  ReleaseImageSlot(slot);
  EXPECT_FALSE(slot.block);
  EXPECT_EQ(LoadImageSlot(slot, std::string("no such file here.bmp")), kStatusNoInput);
  EXPECT_FALSE(slot.block);
}

}  // namespace
}  // namespace malvedon
