// Fuzz target: one input is one BMP file, read from memory into an image slot
// and brought to 24 bits per pixel, as the run loads its images.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bitmap/MemoryBlock.h"
#include "platform/MemoryReuse.h"
#ifdef MALVEDON_OWN_SCREEN_DEVICE
#include "platform/ScreenDevice.h"
#endif
#include "platform/FileIo.h"
#include "run/ImageSlots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace malvedon;
  // Images above a few megabytes add nothing but time.
  static const std::uint64_t previous = SetMaxBlockBytes(std::uint64_t{4} << 20);
  (void)previous;
  // The memory setting the tool makes at its start.
  static const bool freedMemoryKept = KeepFreedMemoryForReuse();
  (void)freedMemoryKept;
#ifdef MALVEDON_OWN_SCREEN_DEVICE
  // Only the screen device of our own has a store limit to lower; the
  // platform's GDI keeps its own.
  static const std::uint64_t previousSurface = SetMaxSurfaceBytes(std::uint64_t{4} << 20);
  (void)previousSurface;
#endif
  PlatformFile file;
  if (!OpenMemoryForReading(data, size, file)) return 0;
  ImageSlot slot;
  LoadImageSlot(slot, file);
  return 0;
}
