// Fuzz target: one input is one BMP file, loaded and brought to 24 bits per
// pixel as the run does it.
#include <cstddef>
#include <cstdint>

#include "bitmap/MemoryBlock.h"
#include "fuzz/FuzzScratch.h"
#ifdef MALVEDON_OWN_SCREEN_DEVICE
#include "platform/ScreenDevice.h"
#endif
#include "run/ImageSlots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace malvedon;
  // Images above a few megabytes add nothing but time.
  static const std::uint64_t previous = SetMaxBlockBytes(std::uint64_t{4} << 20);
  (void)previous;
#ifdef MALVEDON_OWN_SCREEN_DEVICE
  // Only the screen device of our own has a store limit to lower; the
  // platform's GDI keeps its own.
  static const std::uint64_t previousSurface = SetMaxSurfaceBytes(std::uint64_t{4} << 20);
  (void)previousSurface;
#endif
  const std::string path = fuzz::WriteScratchFile("image.bmp", data, size);
  ImageSlot slot;
  LoadImageSlot(slot, path);
  ReleaseImageSlot(slot);
  fuzz::RemoveScratchFile("image.bmp");
  return 0;
}
