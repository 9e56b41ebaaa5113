// The one policy for memory given back: a region kept dirty comes back zero
// where it must, only a region of the same length takes it, and the region
// kept before is released when another is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/memory/KeptMemory.h"

namespace malvedon {
namespace {

std::vector<void*> g_released;
void Release(void* memory, std::uint64_t) { g_released.push_back(memory); }

TEST(KeptMemory, ARegionGivenBackServesTheNextOfItsLengthOnly) {
  g_released.clear();
  std::vector<std::uint8_t> a(64, 0xAB), b(64, 0xCD);
  KeptMemory keeper{nullptr, 0, &Release};
  EXPECT_EQ(TakeKeptMemory(keeper, 64, 64), nullptr) << "nothing kept";

  KeepMemory(keeper, a.data(), 64);
  EXPECT_EQ(TakeKeptMemory(keeper, 65, 65), nullptr) << "another length";
  EXPECT_EQ(TakeKeptMemory(keeper, 63, 63), nullptr) << "another length";
  EXPECT_EQ(TakeKeptMemory(keeper, 64, 40), a.data()) << "still kept after the refusals";
  EXPECT_TRUE(std::all_of(a.begin(), a.begin() + 40, [](std::uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(a.begin() + 40, a.end(), [](std::uint8_t v) { return v == 0xAB; }))
      << "cleared only as far as asked";
  EXPECT_EQ(TakeKeptMemory(keeper, 64, 64), nullptr) << "taken once";

  KeepMemory(keeper, b.data(), 64);
  EXPECT_EQ(TakeKeptMemory(keeper, 64, 0), b.data());
  EXPECT_EQ(b[0], 0xCD) << "not cleared when the taker writes it all";
  EXPECT_TRUE(g_released.empty());

  KeepMemory(keeper, a.data(), 64);
  KeepMemory(keeper, b.data(), 32);
  EXPECT_EQ(g_released, std::vector<void*>{a.data()}) << "the region kept before is released";
  EXPECT_EQ(TakeKeptMemory(keeper, 32, 32), b.data());
}

}  // namespace
}  // namespace malvedon
