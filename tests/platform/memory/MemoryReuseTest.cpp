// How the process keeps freed memory: the setting is made once, and advice
// for large pages is given only for whole large pages inside a range, at any
// address and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/memory/MemoryReuse.h"
#include "platform/memory/PageMemory.h"

namespace malvedon {
namespace {

TEST(MemoryReuse, TheSettingIsMadeOnceAndAdviceNeverTouchesTheMemory) {
  EXPECT_EQ(KeepFreedMemoryForReuse(), KeepFreedMemoryForReuse());
  std::vector<std::uint8_t> bytes(3 * kLargePageBytes + 12345, 0x5A);
  // Ranges shorter than a large page, not aligned, running to the end, and
  // one whose end would pass the top of the address space.
  for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4097}}) {
    for (const std::uint64_t length : {std::uint64_t{0}, std::uint64_t{100}, kLargePageBytes,
                                       std::uint64_t{bytes.size()} - start}) {
      AdviseLargePages(bytes.data() + start, length);
    }
  }
  AdviseLargePages(bytes.data(), UINT64_MAX);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 0x5A; }));
}

}  // namespace
}  // namespace malvedon
