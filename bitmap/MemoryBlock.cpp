#include "bitmap/MemoryBlock.h"

#include <cstdlib>
#include <new>

#include "platform/memory/KeptMemory.h"
#include "platform/memory/PageMemory.h"

namespace malvedon {

namespace {

// The last large block given back, kept for the next one of the same
// PagesLength: a run frees each image's source once it is converted and
// then allocates the next image's, of the same size.
constinit KeptMemory g_keptBlock{nullptr, 0, &FreePages};

// False while ResizeBlockForOverwrite grows a block, whose new bytes the
// caller writes anyway.
bool g_clearKeptBlock = true;

}  // namespace

void* AllocateBlockMemory(std::uint64_t bytes) {
  if (bytes < kLargeBlockBytes) return std::calloc(static_cast<std::size_t>(bytes == 0 ? 1 : bytes), 1);
  if (void* kept = TakeKeptMemory(g_keptBlock, PagesLength(bytes), g_clearKeptBlock ? bytes : 0)) return kept;
  return AllocateZeroedPages(bytes);
}

void FreeBlockMemory(void* memory, std::uint64_t bytes) {
  if (bytes < kLargeBlockBytes) {
    std::free(memory);
    return;
  }
  KeepMemory(g_keptBlock, memory, PagesLength(bytes));
}

namespace {

std::uint64_t g_allocationCount = 0;
std::uint64_t g_failAt = 0;
std::uint64_t g_maxBlockBytes = kMaxBlockBytes;

// Counts one allocation or resize and says whether it is to fail.
bool AllocationRefused(std::uint64_t size) {
  ++g_allocationCount;
  if (g_failAt != 0 && g_allocationCount == g_failAt) return true;
  return size > g_maxBlockBytes;
}

}  // namespace

bool AllocationAllowed(std::uint64_t bytes) { return !AllocationRefused(bytes); }

bool AllocateZeroedBlock(ByteBuffer& bytes, std::uint64_t size) {
  // Freed first, so that the new block is fresh zero memory of its own.
  bytes = ByteBuffer();
  if (AllocationRefused(size)) return false;
  try {
    bytes.reserve(static_cast<std::size_t>(size));
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    bytes = ByteBuffer();
    return false;
  }
  return true;
}

bool ResizeZeroedBlock(ByteBuffer& bytes, std::uint64_t size) {
  if (AllocationRefused(size)) return false;
  try {
    if (size > bytes.size()) {
      // Grow into a new block of exactly the size asked for: a vector's own
      // growth policy could reserve up to twice as much, and only fresh
      // memory is known to be zero past the old content.
      ByteBuffer grown;
      grown.reserve(static_cast<std::size_t>(size));
      grown.assign(bytes.begin(), bytes.end());
      grown.resize(static_cast<std::size_t>(size));
      bytes.swap(grown);
    } else {
      bytes.resize(static_cast<std::size_t>(size));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool ResizeBlockForOverwrite(ByteBuffer& bytes, std::uint64_t size) {
  g_clearKeptBlock = false;
  const bool resized = ResizeZeroedBlock(bytes, size);
  g_clearKeptBlock = true;
  return resized;
}

std::uint64_t SetMaxBlockBytes(std::uint64_t limit) {
  const std::uint64_t previous = g_maxBlockBytes;
  g_maxBlockBytes = limit;
  return previous;
}

std::uint64_t MaxBlockBytes() { return g_maxBlockBytes; }

std::uint64_t BlockFootprint(std::uint64_t bytes) { return bytes < kLargeBlockBytes ? bytes : PagesLength(bytes); }

std::uint64_t FailNthAllocation(std::uint64_t n) {
  const std::uint64_t made = g_allocationCount;
  g_allocationCount = 0;
  g_failAt = n;
  return made;
}

}  // namespace malvedon
