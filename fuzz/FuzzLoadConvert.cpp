// Fuzz target: one input is one BMP file, read from memory into an image slot
// and brought to 24 bits per pixel, as the run loads its images. It is
// converted whole, in the usual strips and in strips of a few rows (chosen
// by the input's last byte), and all three must give the same status and the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "bitmap/MemoryBlock.h"
#include "convert/DeviceDib.h"
#include "platform/memory/MemoryReuse.h"
#ifdef MALVEDON_OWN_SCREEN_DEVICE
#include "platform/screen/ScreenDevice.h"
#endif
#include "platform/files/FileIo.h"
#include "run/ImageSlots.h"

namespace {

// Loads the input into `slot` with strips of `stripBytes` (0: whole); the
// load's status, or 1 when the input cannot be opened as a file.
int LoadWithStrips(const std::uint8_t* data, std::size_t size, std::uint64_t stripBytes,
                   malvedon::ImageSlot& slot) {
  using namespace malvedon;
  SetStripBytes(stripBytes);
  PlatformFile file;
  if (!OpenMemoryForReading(data, size, file)) return 1;
  // The 52-, 56- and 108-byte headers are read too: without the option they
  // are refused before anything past the header is read, so it only adds
  // inputs that get further.
  BmpReadOptions options;
  options.readV4Headers = true;
  return LoadImageSlot(slot, file, nullptr, options);
}

}  // namespace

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
  // platform's GDI keeps its own. Four times the block limit: a whole image
  // whose 24-bit block is allowed is never refused for its surface, as its
  // strips are not.
  static const std::uint64_t previousSurface = SetMaxSurfaceBytes(std::uint64_t{16} << 20);
  (void)previousSurface;
#endif
  // A strip of one byte is one row; up to 16 KiB, a few rows or many.
  const std::uint64_t fewRows = size == 0 ? 1 : 1 + std::uint64_t{data[size - 1]} * 64;
  ImageSlot whole;
  const int wholeStatus = LoadWithStrips(data, size, 0, whole);
  for (const std::uint64_t stripBytes : {kStripBytes, fewRows}) {
    ImageSlot strips;
    const int status = LoadWithStrips(data, size, stripBytes, strips);
    const bool sameBytes = !whole.block || (strips.block && strips.block->bytes == whole.block->bytes);
    if (status != wholeStatus || whole.block.has_value() != strips.block.has_value() || !sameBytes) std::abort();
  }
  SetStripBytes(kStripBytes);
  return 0;
}
