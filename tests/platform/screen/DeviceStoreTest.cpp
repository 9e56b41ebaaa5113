// The pixel stores of the screen device's bitmaps: one large store given up
// is kept for the next of exactly its size, and comes back zero when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/screen/DeviceStore.h"

namespace malvedon {
namespace {

TEST(DeviceStore, AStoreGivenUpIsHandedToTheNextOfExactlyItsSize) {
  std::uint8_t* kept = nullptr;
  {
    PixelStore store;
    ASSERT_TRUE(store.Allocate(kLargeStoreBytes, StoreReuse::kKeep, StoreFill::kUncleared));
    kept = store.data();
    std::fill(kept, kept + kLargeStoreBytes, std::uint8_t{0xEE});
  }
  {
    PixelStore other;
    ASSERT_TRUE(other.Allocate(kLargeStoreBytes + 4, StoreReuse::kFree));
    EXPECT_NE(other.data(), kept) << "another size";
  }
  PixelStore again;
  ASSERT_TRUE(again.Allocate(kLargeStoreBytes, StoreReuse::kFree));
  EXPECT_EQ(again.data(), kept);
  EXPECT_TRUE(std::all_of(again.data(), again.data() + kLargeStoreBytes, [](std::uint8_t v) { return v == 0; }))
      << "zeroed when reused";
}

}  // namespace
}  // namespace malvedon
