// The memory blocks beneath every bitmap: a large block given back is kept
// and serves the next one of its size, which must come out zero all the same,
// except inside ResizeBlockForOverwrite, whose caller writes it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bitmap/MemoryBlock.h"

namespace malvedon {
namespace {

bool AllZero(const ByteBuffer& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 0; });
}

// Gives back a large block of `size` bytes, all 0xAB: the kept one.
void GiveBackDirtyBlock(std::uint64_t size) {
  ByteBuffer dirty;
  ASSERT_TRUE(AllocateZeroedBlock(dirty, size));
  std::memset(dirty.data(), 0xAB, dirty.size());
}

TEST(MemoryBlock, AKeptBlockComesBackZeroWhereverItServes) {
  const std::uint64_t size = 3 * kLargeBlockBytes + 1000;
  struct Case {
    const char* what;
    bool (*make)(ByteBuffer&, std::uint64_t);
  };
  const Case cases[] = {
      {"a new block", [](ByteBuffer& b, std::uint64_t n) { return AllocateZeroedBlock(b, n); }},
      {"a block grown from nothing", [](ByteBuffer& b, std::uint64_t n) { return ResizeZeroedBlock(b, n); }},
      {"a new block after a block grown for overwriting",
       [](ByteBuffer& b, std::uint64_t n) {
         ByteBuffer other;
         if (!ResizeBlockForOverwrite(other, n)) return false;
         other = ByteBuffer();  // given back, and kept again
         return AllocateZeroedBlock(b, n);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GiveBackDirtyBlock(size);
    ByteBuffer block;
    ASSERT_TRUE(c.make(block, size));
    EXPECT_EQ(block.size(), size);
    EXPECT_TRUE(AllZero(block));
  }
}

}  // namespace
}  // namespace malvedon
