#include "platform/memory/PageMemory.h"

#include <windows.h>

namespace malvedon {

// Committed pages are zero. Large pages need a privilege that a console
// program does not have, so the system's ordinary pages are taken.
void* AllocateZeroedPages(std::uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  return VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, std::uint64_t /*bytes*/) {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

// Committed memory comes in whole pages of 4 KiB.
std::uint64_t PagesLength(std::uint64_t bytes) {
  constexpr std::uint64_t kPage = 4096;
  return (bytes + kPage - 1) / kPage * kPage;
}

}  // namespace malvedon
