// Fuzz target: one input is one BMP file, read from memory and brought to 24
// bits per pixel as the run's LoadImageSlot does it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bitmap/BmpReader.h"
#include "bitmap/MemoryBlock.h"
#include "convert/ConvertDibDepth.h"
#include "platform/MemoryReuse.h"
#ifdef MALVEDON_OWN_SCREEN_DEVICE
#include "platform/ScreenDevice.h"
#endif
#include "platform/FileIo.h"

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
  std::optional<DibBlock> block = ReadBmpFile(file);
  if (!block) return 0;
  const BITMAPINFOHEADER h = ReadInfoHeader(block->bytes.data());
  if (h.biCompression != BI_RGB || h.biBitCount != 24) ConvertDibDepth(*block, 24, BI_RGB);
  return 0;
}
