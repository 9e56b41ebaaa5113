/*
 * A single slot passes regions on: taking empties it, keeping overwrites it, and a null memory
 * pointer alone marks it empty.
 */
#include "platform/memory/KeptMemory.h"

#include <cstring>

namespace malvedon {

void* TakeKeptMemory(KeptMemory& keeper, std::uint64_t length, std::uint64_t clearBytes) {
  if (keeper.memory == nullptr || keeper.length != length) return nullptr;
  void* memory = keeper.memory;
  keeper.memory = nullptr;
  if (clearBytes != 0) std::memset(memory, 0, static_cast<std::size_t>(clearBytes));
  return memory;
}

void KeepMemory(KeptMemory& keeper, void* memory, std::uint64_t length) {
  // The old region is released with its own length, so this must precede the overwrites below.
  if (keeper.memory != nullptr) keeper.release(keeper.memory, keeper.length);
  keeper.memory = memory;
  keeper.length = length;
}

}  // namespace malvedon
