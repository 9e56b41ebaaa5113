// The one policy for large memory given back and asked for again. A run frees
// each image's large buffers (its source once converted, the device's
// stores) and then asks for the next image's, of the same sizes; clearing
// memory that is already faulted in costs much less than faulting fresh
// pages in. The memory blocks and the screen device's stores each have a
// keeper of their own.
#pragma once

#include <cstdint>

namespace malvedon {

// Holds at most one region given back. Plain data, so that a keeper can be
// constinit and never destroyed: a region given back while the program ends
// still finds it, and stays reachable until the process is gone.
struct KeptMemory {
  void* memory = nullptr;
  std::uint64_t length = 0;  // as the region's owner counts it
  // How a region is given back for good, with its length.
  void (*release)(void* memory, std::uint64_t length) = nullptr;
};

// The kept region when it is `length` long, with its first `clearBytes`
// bytes (at most `length`) cleared to zero, and nothing kept afterwards;
// nullptr when nothing is kept or the kept region has another length, which
// stays kept.
void* TakeKeptMemory(KeptMemory& keeper, std::uint64_t length, std::uint64_t clearBytes);

// Keeps `memory`, `length` long, releasing the region kept before.
void KeepMemory(KeptMemory& keeper, void* memory, std::uint64_t length);

}  // namespace malvedon
