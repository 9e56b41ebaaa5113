#include "platform/screen/DeviceStore.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory/MemoryReuse.h"

namespace malvedon {
namespace {

// The kept store. Plain data that is never destroyed, so that a store given
// up while the program ends still finds it; what it holds then stays
// reachable until the process is gone.
struct KeptStore {
  std::uint8_t* store;
  std::uint64_t bytes;
};
constinit KeptStore g_kept{nullptr, 0};

}  // namespace

PixelStore::PixelStore(PixelStore&& other) noexcept
    : store_(other.store_), bytes_(other.bytes_), reuse_(other.reuse_) {
  other.store_ = nullptr;
}

PixelStore::~PixelStore() {
  if (store_ && reuse_ == StoreReuse::kKeep && bytes_ >= kLargeStoreBytes) {
    std::free(g_kept.store);
    g_kept.store = store_;
    g_kept.bytes = bytes_;
  } else {
    std::free(store_);
  }
}

bool PixelStore::Allocate(std::uint64_t bytes, StoreReuse reuse, StoreFill fill) {
  const bool zeroed = fill == StoreFill::kZeroed;
  bytes_ = bytes;
  reuse_ = reuse;
  if (g_kept.store && g_kept.bytes == bytes) {
    store_ = g_kept.store;
    g_kept.store = nullptr;
    if (zeroed) std::memset(store_, 0, static_cast<std::size_t>(bytes));
    return true;
  }
  // calloc gives a large store as fresh zero pages, not cleared once more.
  const auto size = static_cast<std::size_t>(bytes == 0 ? 1 : bytes);
  store_ = static_cast<std::uint8_t*>(zeroed ? std::calloc(size, 1) : std::malloc(size));
  if (store_ && bytes >= kLargeStoreBytes) AdviseLargePages(store_, bytes);
  return store_ != nullptr;
}

}  // namespace malvedon
