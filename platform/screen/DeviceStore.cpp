#include "platform/screen/DeviceStore.h"

#include <cstdlib>

#include "platform/memory/KeptMemory.h"
#include "platform/memory/MemoryReuse.h"

namespace malvedon {
namespace {

// The kept store, handed to the next store of exactly its size.
void ReleaseStore(void* store, std::uint64_t) { std::free(store); }
constinit KeptMemory g_kept{nullptr, 0, &ReleaseStore};

}  // namespace

PixelStore::PixelStore(PixelStore&& other) noexcept
    : store_(other.store_), bytes_(other.bytes_), reuse_(other.reuse_) {
  other.store_ = nullptr;
}

PixelStore::~PixelStore() {
  if (store_ && reuse_ == StoreReuse::kKeep && bytes_ >= kLargeStoreBytes) {
    KeepMemory(g_kept, store_, bytes_);
  } else {
    std::free(store_);
  }
}

bool PixelStore::Allocate(std::uint64_t bytes, StoreReuse reuse, StoreFill fill) {
  const bool zeroed = fill == StoreFill::kZeroed;
  bytes_ = bytes;
  reuse_ = reuse;
  store_ = static_cast<std::uint8_t*>(TakeKeptMemory(g_kept, bytes, zeroed ? bytes : 0));
  if (store_) return true;
  // calloc gives a large store as fresh zero pages, not cleared once more.
  const auto size = static_cast<std::size_t>(bytes == 0 ? 1 : bytes);
  store_ = static_cast<std::uint8_t*>(zeroed ? std::calloc(size, 1) : std::malloc(size));
  if (store_ && bytes >= kLargeStoreBytes) AdviseLargePages(store_, bytes);
  return store_ != nullptr;
}

}  // namespace malvedon
