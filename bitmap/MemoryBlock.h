// The memory blocks beneath every bitmap and scratch table: owned, zero-filled,
// resizable byte buffers. Allocation never throws; it reports failure instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace malvedon {

// Blocks from this size on are taken straight from the system's pages (fresh,
// zero, on large pages where there are any) instead of from the heap. The
// last one given back is kept and, cleared, serves the next block of about
// its size (as many of the system's pages).
inline constexpr std::uint64_t kLargeBlockBytes = std::uint64_t{1} << 20;

// Zero memory for `bytes` bytes: from the heap, or fresh pages for a large
// block (or the kept one, cleared; not cleared inside
// ResizeBlockForOverwrite). nullptr when there is none. Given back with
// FreeBlockMemory and the same size.
void* AllocateBlockMemory(std::uint64_t bytes);
void FreeBlockMemory(void* memory, std::uint64_t bytes);

// The allocator beneath every block. Memory it hands out is zero, so
// value-initialising an element writes nothing: a block of image size is
// never cleared only to be overwritten by a read, and its fresh pages are
// touched first by the code that fills them. Its containers are grown only
// by the functions below, which never reuse capacity left by shrinking.
template <typename T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <typename U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* memory = AllocateBlockMemory(n * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeBlockMemory(p, n * sizeof(T)); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

using ByteBuffer = std::vector<std::uint8_t, BlockAllocator<std::uint8_t>>;

// Largest block the tool will hold by default. Larger requests fail as if
// memory were short, so that a header claiming an absurd size is refused
// instead of exhausting the machine.
inline constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 30;

// Sets the largest block that may be allocated (kMaxBlockBytes unless set)
// and returns the previous limit. Fuzzing lowers it to keep every input fast.
std::uint64_t SetMaxBlockBytes(std::uint64_t limit);

// The largest block that may be allocated now.
std::uint64_t MaxBlockBytes();

// The memory a block of `bytes` bytes takes: the bytes of a block from the
// heap, the whole pages of a large one.
std::uint64_t BlockFootprint(std::uint64_t bytes);

// Makes `bytes` exactly `size` zero bytes. On failure returns false and leaves
// `bytes` empty.
bool AllocateZeroedBlock(ByteBuffer& bytes, std::uint64_t size);

// Resizes `bytes` to `size`, keeping the content up to the smaller size and
// zero-filling what is added. On failure returns false and leaves `bytes` as
// it was.
bool ResizeZeroedBlock(ByteBuffer& bytes, std::uint64_t size);

// ResizeZeroedBlock for a block whose added bytes the caller overwrites
// next: what is added may hold anything (a kept large block serves without
// being cleared first). On failure returns false and leaves `bytes` as it
// was.
bool ResizeBlockForOverwrite(ByteBuffer& bytes, std::uint64_t size);

// Counts one allocation of `bytes` bytes against the limit and the failure
// hook below; false when it is to fail. AllocateZeroedArray uses it.
bool AllocationAllowed(std::uint64_t bytes);

// Makes `values` exactly `count` value-initialised elements (zero for plain
// numbers, default values for plain structs), as one allocation under the
// same limit and failure hook as a block of their bytes. On failure returns
// false and leaves `values` empty.
template <typename T>
bool AllocateZeroedArray(std::vector<T>& values, std::uint64_t count) {
  values.clear();
  values.shrink_to_fit();
  if (count > UINT64_MAX / sizeof(T) || !AllocationAllowed(count * sizeof(T))) return false;
  try {
    values.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    values = std::vector<T>();
    return false;
  }
  return true;
}

// Test hook: makes the n-th allocation or resize from now on fail (1 = the
// next one); 0 switches failure injection off. Returns the number of
// allocations and resizes made since the last call.
std::uint64_t FailNthAllocation(std::uint64_t n);

}  // namespace malvedon
