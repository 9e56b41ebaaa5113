/*
 * Both loaders empty the slot, read a block into it and pass it to one shared conversion step,
 * whose status they return.
 */
#include "run/ImageSlots.h"

#include "bitmap/BmpReader.h"
#include "bitmap/Status.h"
#include "convert/ConvertDibDepth.h"

namespace malvedon {

void ReleaseImageSlot(ImageSlot& slot) { slot.block.reset(); }

namespace {

// Brings the block just read into the slot to 24 bits per pixel BI_RGB.
int ConvertSlot(ImageSlot& slot, PaletteChoice* palette, RunMemory* memory) {
  // A failed read shows up here as an empty slot, so neither loader checks for it.
  if (!slot.block) return kStatusNoInput;
  const BITMAPINFOHEADER h = ReadInfoHeader(slot.block->bytes.data());
  // A 24-bit BI_RGB block skips this, leaving `palette` unwritten; 8-bit or compressed ones are
  // converted.
  if (h.biCompression != BI_RGB || h.biBitCount != 24) {
    if (memory && !memory->AdmitConversion(*slot.block)) return kStatusConversionFailed;
    std::optional<DibBlock> converted = ConvertDibDepth(*slot.block, 24, BI_RGB, palette);
    if (!converted) return kStatusConversionFailed;
    // Source and result exist together until this assignment frees the source.
    slot.block = std::move(converted);
  }
  return kStatusOk;
}

}  // namespace

int LoadImageSlot(ImageSlot& slot, const std::string& name, BmpLoadInfo* info, PaletteChoice* palette,
                  const BmpReadOptions& options, RunMemory* memory) {
  ReleaseImageSlot(slot);
  slot.block = LoadBmpFile(name, info, options, memory);
  return ConvertSlot(slot, palette, memory);
}

int LoadImageSlot(ImageSlot& slot, PlatformFile& file, BmpLoadInfo* info, const BmpReadOptions& options) {
  ReleaseImageSlot(slot);
  slot.block = ReadBmpFile(file, info, options);
  // Without a RunMemory, the conversion goes ahead unweighed.
  return ConvertSlot(slot, nullptr, nullptr);
}

}  // namespace malvedon
