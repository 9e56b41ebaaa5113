// The pixel stores of the screen device's bitmaps: blocks of heap memory,
// large ones backed by large pages where the system can, and one large store
// kept aside for reuse.
//
// A store made with StoreReuse::kKeep and at least kLargeStoreBytes long is
// not freed when it is given up: it becomes the kept store (freeing the one
// kept before) and is handed to the next store asked for of exactly its size,
// which then touches no fresh pages. An exact size keeps a reused store's
// bounds those of its new owner. At most one store is kept, so the memory
// held beyond the stores alive is at most one store.
#pragma once

#include <cstdint>

namespace malvedon {

// Stores from this size on are kept (StoreReuse::kKeep) and advised onto
// large pages.
inline constexpr std::uint64_t kLargeStoreBytes = std::uint64_t{1} << 20;

enum class StoreReuse {
  kFree,  // freed when given up
  kKeep,  // kept for the next store of its size when given up, if large
};

enum class StoreFill {
  kZeroed,
  kUncleared,  // for a store its owner is about to write all over
};

// Owns one store, or none; gives it up when destroyed.
class PixelStore {
 public:
  PixelStore() = default;
  PixelStore(PixelStore&& other) noexcept;
  PixelStore& operator=(PixelStore&&) = delete;
  ~PixelStore();

  // Takes a store of `bytes` bytes (the kept store when it has exactly that
  // size), filled as asked; at least one byte is allocated, so a store of 0
  // bytes has an address too. False, holding none, when memory is short. Only
  // for a PixelStore that holds none yet.
  bool Allocate(std::uint64_t bytes, StoreReuse reuse, StoreFill fill = StoreFill::kZeroed);

  std::uint8_t* data() const { return store_; }

 private:
  std::uint8_t* store_ = nullptr;
  std::uint64_t bytes_ = 0;
  StoreReuse reuse_ = StoreReuse::kFree;
};

}  // namespace malvedon
