// How the process holds on to memory. A run allocates a few large blocks,
// frees some and allocates more of the same sizes (each image's source and
// the buffers of its conversion); where fresh pages are costly to fault in,
// handing freed memory back to the kernel only to ask for it again costs more
// than the work done on it.
#pragma once

#include <cstdint>

namespace malvedon {

// Makes memory freed by the process stay with it for later allocations
// instead of going back to the kernel, where the C library lets a program
// choose (glibc: no block gets a mapping of its own that freeing would unmap,
// and the top of the heap is never trimmed). Does nothing elsewhere. The
// setting is made at the first call; yields whether it was made. Programs
// call it at their start: it changes how the whole process allocates.
#ifdef MALVEDON_OWN_SCREEN_DEVICE
bool KeepFreedMemoryForReuse();
#else
// MemoryReuse.cpp is built with the screen device of our own only; the build
// on the platform's GDI, which is Windows only, has no such setting to make.
inline bool KeepFreedMemoryForReuse() { return false; }
#endif

// Asks the kernel to back the `bytes` bytes at `p` with large pages where it
// can (Linux transparent huge pages), which makes touching fresh memory much
// cheaper. Only whole large pages inside the range are affected; does
// nothing where the system has no such advice.
void AdviseLargePages(void* p, std::uint64_t bytes);

}  // namespace malvedon
