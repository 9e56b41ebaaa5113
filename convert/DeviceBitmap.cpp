#include "convert/DeviceBitmap.h"

#include "bitmap/CreateBlankDib.h"

#include "convert/DeviceDib.h"

namespace malvedon {
namespace {

// The screen device context with a palette selected and realized on it.
struct ScreenWithPalette {
  HDC screen = nullptr;
  HPALETTE previous = nullptr;
};

// Gets the screen context and, when a palette is given, selects it (not
// forced to the background) and realizes it. False, with nothing left held,
// when any of that fails.
bool AcquireScreen(HPALETTE palette, ScreenWithPalette& s) {
  s.screen = GetDC(nullptr);
  if (!s.screen) return false;
  if (!palette) return true;
  s.previous = SelectPalette(s.screen, palette, false);
  if (s.previous && RealizePalette(s.screen) != GDI_ERROR) return true;
  if (s.previous) SelectPalette(s.screen, s.previous, false);
  ReleaseDC(nullptr, s.screen);
  return false;
}

void ReleaseScreen(ScreenWithPalette& s) {
  if (s.previous) SelectPalette(s.screen, s.previous, false);
  ReleaseDC(nullptr, s.screen);
}

// Draws the described block on the screen context.
HBITMAP DrawOnScreen(const DibBlock& block, HPALETTE palette) {
  const std::optional<DeviceDib> dib = DescribeDibForDevice(block);
  if (!dib) return nullptr;
  // An uncompressed image is read as whole rows, whatever biSizeImage says.
  if (dib->header.biCompression == BI_RGB || dib->header.biCompression == BI_BITFIELDS) {
    const std::int64_t rows = DibStoredImageBytes(dib->header);
    if (rows < 0 || static_cast<std::uint64_t>(rows) > block.bytes.size() - dib->pixelOffset) return nullptr;
  }
  ScreenWithPalette s;
  if (!AcquireScreen(palette, s)) return nullptr;
  HBITMAP bitmap = CreateDIBitmap(s.screen, dib->info.data(), CBM_INIT, block.bytes.data() + dib->pixelOffset,
                                  dib->info.data(), DIB_RGB_COLORS);
  ReleaseScreen(s);
  return bitmap;
}

}  // namespace

HBITMAP MakeDeviceBitmap(const DibBlock* block, HPALETTE palette) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  HBITMAP bitmap = block ? DrawOnScreen(*block, palette) : nullptr;
  SetCursor(previous);
  return bitmap;
}

std::optional<DibBlock> ReadBackDeviceBitmap(HBITMAP bitmap, HPALETTE palette) {
  if (!bitmap) return std::nullopt;
  BITMAP bm;
  if (GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth < 0 || bm.bmHeight < 0)
    return std::nullopt;

  BITMAPINFOHEADER h = Make24BitInfoHeader(bm.bmWidth, bm.bmHeight, 0);
  const std::uint64_t rowsBytes =
      static_cast<std::uint64_t>(DibRowBytes(24, h.biWidth)) * static_cast<std::uint64_t>(h.biHeight);

  ScreenWithPalette s;
  if (!AcquireScreen(palette, s)) return std::nullopt;
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes);
  if (block) {
    // First ask the platform how large the pixel array is.
    WriteInfoHeader(block->bytes.data(), h);
    GetDIBits(s.screen, bitmap, 0, static_cast<std::uint32_t>(h.biHeight), nullptr, block->bytes.data(),
              DIB_RGB_COLORS);
    h.biSizeImage = ReadInfoHeader(block->bytes.data()).biSizeImage;
    if (h.biSizeImage == 0 && rowsBytes <= UINT32_MAX) h.biSizeImage = static_cast<std::uint32_t>(rowsBytes);
    // The lines read back fill rowsBytes; a smaller array could not take them.
    if (h.biSizeImage < rowsBytes ||
        !ResizeZeroedBlock(block->bytes, kInfoHeaderBytes + std::uint64_t{h.biSizeImage})) {
      block.reset();
    }
  }
  if (block) {
    WriteInfoHeader(block->bytes.data(), h);
    const int lines = GetDIBits(s.screen, bitmap, 0, static_cast<std::uint32_t>(bm.bmHeight),
                                block->bytes.data() + kInfoHeaderBytes, block->bytes.data(), DIB_RGB_COLORS);
    if (lines == 0) block.reset();
  }
  ReleaseScreen(s);
  return block;
}

}  // namespace malvedon
