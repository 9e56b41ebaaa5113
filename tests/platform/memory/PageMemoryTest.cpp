// Memory straight from the system's pages: zero, whole pages, and blocks of
// the same length standing in for each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/memory/PageMemory.h"

namespace malvedon {
namespace {

TEST(PageMemory, BlocksAreWholePagesOfZeroAndOfOneLengthStandInForEachOther) {
  for (const std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{4096}, std::uint64_t{1} << 20,
                                    (std::uint64_t{3} << 20) + 7}) {
    SCOPED_TRACE(bytes);
    const std::uint64_t length = PagesLength(bytes);
    EXPECT_GE(length, bytes);
    EXPECT_EQ(PagesLength(length), length) << "a whole number of pages";
    auto* p = static_cast<std::uint8_t*>(AllocateZeroedPages(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + length, [](std::uint8_t v) { return v == 0; }));
    std::memset(p, 0xAB, static_cast<std::size_t>(length));  // every byte of the pages is the block's
    FreePages(p, length);  // another size of the same length
  }
  EXPECT_LT(PagesLength(1), PagesLength(PagesLength(1) + 1));
}

}  // namespace
}  // namespace malvedon
