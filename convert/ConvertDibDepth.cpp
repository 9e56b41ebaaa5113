#include "convert/ConvertDibDepth.h"

#include "convert/ConvertViaDibSections.h"
#include "convert/DeviceBitmap.h"
#include "convert/DibPalette.h"

namespace malvedon {

std::optional<DibBlock> ConvertDibDepth(DibBlock& source, int bitCount, std::uint32_t compression,
                                        PaletteChoice* choice) {
  if (bitCount != 24 || compression != BI_RGB) return std::nullopt;  // the only target made
  if (source.bytes.size() < kInfoHeaderBytes) return std::nullopt;
  const BITMAPINFOHEADER h = ReadInfoHeader(source.bytes.data());

  std::optional<DibBlock> result;
  if (h.biBitCount > 8 && h.biCompression == BI_RGB) {
    result = ConvertViaDibSectionsInPlace(source);
  } else {
    // The palette changes no colour on a true-colour screen, but on a
    // palette device it decides them, so it is made and used every time.
    // Building it records the colour count in biClrUsed; a failed
    // conversion puts the field back as it was.
    HPALETTE palette = BuildDibPalette(source.bytes.data(), source.bytes.size(), choice);
    if (palette) {
      result = ConvertThroughDeviceBitmapInPlace(source, palette);
      DeleteObject(palette);
    }
    if (!result) PutU32(source.bytes.data() + kBiClrUsedOffset, h.biClrUsed);
  }
  if (result) source.bytes = ByteBuffer();
  return result;
}

}  // namespace malvedon
