// The screen device of our own: not drawn yet, every call fails.
#include "platform/Gdi.h"

namespace malvedon {

HDC GetDC(void*) { return nullptr; }
int ReleaseDC(void*, HDC) { return 0; }
HDC CreateCompatibleDC(HDC) { return nullptr; }
bool DeleteDC(HDC) { return false; }
// The pixel pointer is cleared along with the null handle, so a caller that tests only the pointer
// sees the failure too.
HBITMAP CreateDIBSection(HDC, const std::uint8_t*, std::uint32_t, void** bits, void*, std::uint32_t) {
  if (bits) *bits = nullptr;
  return nullptr;
}
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return nullptr; }
bool BitBlt(HDC, int, int, int, int, HDC, int, int, std::uint32_t) { return false; }
// The one call here that reports success: nothing is ever drawn, so no drawing can be pending.
bool GdiFlush() { return true; }
HBITMAP CreateDIBitmap(HDC, const std::uint8_t*, std::uint32_t, const void*, const std::uint8_t*,
                       std::uint32_t) {
  return nullptr;
}
// Zero is the number of rows copied; the caller's header and pixel buffer stay as they were.
int GetDIBits(HDC, HBITMAP, std::uint32_t, std::uint32_t, void*, std::uint8_t*, std::uint32_t) { return 0; }
int GetObjectA(HGDIOBJ, int, void*) { return 0; }
bool DeleteObject(HGDIOBJ) { return false; }
HPALETTE CreatePalette(const std::uint8_t*) { return nullptr; }
HPALETTE SelectPalette(HDC, HPALETTE, bool) { return nullptr; }
std::uint32_t RealizePalette(HDC) { return 0; }

}  // namespace malvedon
