// Memory straight from the system's pages, for large blocks: fresh pages are
// zero, so nothing has to clear them, and where the system has large pages
// they are asked for, which makes touching fresh memory much cheaper.
#pragma once

#include <cstdint>

namespace malvedon {

// A large page, where the system has them (2 MiB on x86-64 Linux).
inline constexpr std::uint64_t kLargePageBytes = std::uint64_t{2} << 20;

// Yields `bytes` (> 0) bytes of zero memory, or nullptr when the system has
// none to give. The start is aligned to a large page (2 MiB) where the system
// has them; every large page of the block is then advised as one.
void* AllocateZeroedPages(std::uint64_t bytes);

// Gives back memory from AllocateZeroedPages, `bytes` as it was asked for,
// or any other size with the same PagesLength.
void FreePages(void* pages, std::uint64_t bytes);

// The bytes AllocateZeroedPages really makes for a block of `bytes`: whole
// pages of the size it takes them in. Blocks of the same length can stand
// in for each other.
std::uint64_t PagesLength(std::uint64_t bytes);

}  // namespace malvedon
