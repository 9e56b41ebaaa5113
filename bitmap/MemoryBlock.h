// The memory blocks beneath every bitmap and scratch table: owned, zero-filled,
// resizable byte buffers. Allocation never throws; it reports failure instead.
#pragma once

#include <cstdint>
#include <vector>

namespace malvedon {

using ByteBuffer = std::vector<std::uint8_t>;

// Largest block the tool will hold by default. Larger requests fail as if
// memory were short, so that a header claiming an absurd size is refused
// instead of exhausting the machine.
inline constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 30;

// Sets the largest block that may be allocated (kMaxBlockBytes unless set)
// and returns the previous limit. Fuzzing lowers it to keep every input fast.
std::uint64_t SetMaxBlockBytes(std::uint64_t limit);

// Makes `bytes` exactly `size` zero bytes. On failure returns false and leaves
// `bytes` empty.
bool AllocateZeroedBlock(ByteBuffer& bytes, std::uint64_t size);

// Resizes `bytes` to `size`, keeping the content up to the smaller size and
// zero-filling what is added. On failure returns false and leaves `bytes` as
// it was.
bool ResizeZeroedBlock(ByteBuffer& bytes, std::uint64_t size);

// Test hook: makes the n-th allocation or resize from now on fail (1 = the
// next one); 0 switches failure injection off. Returns the number of
// allocations and resizes made since the last call.
std::uint64_t FailNthAllocation(std::uint64_t n);

}  // namespace malvedon
