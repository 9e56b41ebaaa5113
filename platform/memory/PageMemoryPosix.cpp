#include "platform/memory/PageMemory.h"

#include <sys/mman.h>

namespace malvedon {
// Whole large pages, so that the last one can be advised too.
std::uint64_t PagesLength(std::uint64_t bytes) {
  return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

void* AllocateZeroedPages(std::uint64_t bytes) {
  if (bytes == 0 || bytes > UINT64_MAX - 2 * kLargePageBytes) return nullptr;
  const std::uint64_t length = PagesLength(bytes);
  // Mapped a large page longer than needed, then cut to an aligned start.
  void* mapped = mmap(nullptr, static_cast<std::size_t>(length + kLargePageBytes), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uint64_t head = (kLargePageBytes - address % kLargePageBytes) % kLargePageBytes;
  if (head != 0) munmap(start, static_cast<std::size_t>(head));
  const std::uint64_t tail = kLargePageBytes - head;
  if (tail != 0) munmap(start + head + length, static_cast<std::size_t>(tail));
  std::uint8_t* pages = start + head;
#if defined(MADV_HUGEPAGE)
  // Only a hint: where it is refused, the pages work as small ones.
  madvise(pages, static_cast<std::size_t>(length), MADV_HUGEPAGE);
#endif
  return pages;
}

void FreePages(void* pages, std::uint64_t bytes) {
  if (pages != nullptr) munmap(pages, static_cast<std::size_t>(PagesLength(bytes)));
}

}  // namespace malvedon
