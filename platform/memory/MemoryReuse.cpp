/*
 * Tunes process memory in two independent ways: a one-time glibc allocator setting and a
 * large-page hint for one range.
 */
#include "platform/memory/MemoryReuse.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/memory/PageMemory.h"

namespace malvedon {

bool KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // The second call is skipped when the first fails; later callers get the stored result.
  static const bool kept = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
  return kept;
#else
  return false;
#endif
}

void AdviseLargePages(void* p, std::uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr auto kLargePage = static_cast<std::uintptr_t>(kLargePageBytes);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  if (bytes > UINTPTR_MAX - start) return;
  // The start rounds up, the end down: 3 MiB at address 1 MiB gives 2 to 4 MiB, one large page.
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + static_cast<std::uintptr_t>(bytes)) & ~(kLargePage - 1);
  // Only a hint: where it is refused, memory works as before.
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace malvedon
