// The drawing and user-interface services on Windows: every call goes to the
// platform's own GDI32 and USER32 unchanged. Structures are passed as bytes in
// the platform's layout already, and handles are the platform's handles.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Prompts.h"

// The platform header defines some of the names above as macros; it comes
// last so that our declarations are read first.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace malvedon {
namespace {

static_assert(sizeof(malvedon::BITMAP) == sizeof(::BITMAP), "BITMAP keeps the platform's layout");
static_assert(sizeof(malvedon::PALETTEENTRY) == sizeof(::PALETTEENTRY));

::HDC Native(HDC dc) { return reinterpret_cast<::HDC>(dc); }
::HGDIOBJ Native(HGDIOBJ object) { return reinterpret_cast<::HGDIOBJ>(object); }
HDC Ours(::HDC dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ Ours(::HGDIOBJ object) { return reinterpret_cast<HGDIOBJ>(object); }
const ::BITMAPINFO* Info(const std::uint8_t* bytes) { return reinterpret_cast<const ::BITMAPINFO*>(bytes); }
::BITMAPINFO* Info(std::uint8_t* bytes) { return reinterpret_cast<::BITMAPINFO*>(bytes); }

}  // namespace

HDC GetDC(void* window) { return Ours(::GetDC(static_cast<HWND>(window))); }
int ReleaseDC(void* window, HDC dc) { return ::ReleaseDC(static_cast<HWND>(window), Native(dc)); }
HDC CreateCompatibleDC(HDC dc) { return Ours(::CreateCompatibleDC(Native(dc))); }
bool DeleteDC(HDC dc) { return ::DeleteDC(Native(dc)) != 0; }

HBITMAP CreateDIBSection(HDC dc, const std::uint8_t* bitmapInfo, std::uint32_t usage, void** bits,
                         void* section, std::uint32_t offset) {
  return Ours(::CreateDIBSection(Native(dc), Info(bitmapInfo), usage, bits,
                                 static_cast<HANDLE>(section), offset));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return Ours(::SelectObject(Native(dc), Native(object))); }

bool BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            std::uint32_t rop) {
  return ::BitBlt(Native(target), x, y, width, height, Native(source), sourceX, sourceY, rop) != 0;
}

bool GdiFlush() { return ::GdiFlush() != 0; }

HBITMAP CreateDIBitmap(HDC dc, const std::uint8_t* header, std::uint32_t init, const void* bits,
                       const std::uint8_t* bitmapInfo, std::uint32_t usage) {
  return Ours(::CreateDIBitmap(Native(dc), reinterpret_cast<const ::BITMAPINFOHEADER*>(header), init,
                               bits, Info(bitmapInfo), usage));
}

int GetDIBits(HDC dc, HBITMAP bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
              std::uint8_t* bitmapInfo, std::uint32_t usage) {
  return ::GetDIBits(Native(dc), reinterpret_cast<::HBITMAP>(bitmap), start, lines, bits,
                     Info(bitmapInfo), usage);
}

int GetObjectA(HGDIOBJ object, int size, void* out) { return ::GetObjectA(Native(object), size, out); }
bool DeleteObject(HGDIOBJ object) { return ::DeleteObject(Native(object)) != 0; }

HPALETTE CreatePalette(const std::uint8_t* logPalette) {
  return Ours(::CreatePalette(reinterpret_cast<const ::LOGPALETTE*>(logPalette)));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground) {
  return Ours(::SelectPalette(Native(dc), reinterpret_cast<::HPALETTE>(palette), forceBackground));
}

std::uint32_t RealizePalette(HDC dc) { return ::RealizePalette(Native(dc)); }

namespace {

// False when the process runs on a window station nobody sees (a service,
// many build agents): a box there would wait for ever.
bool DesktopIsVisible() {
  const HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed))
    return true;  // unknown: the box is shown, as it always was
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

int MessageBoxA(void* owner, const char* text, const char* caption, std::uint32_t type) {
  if (!PromptsAllowed() || !DesktopIsVisible()) return IDOK;
  return ::MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}

HCURSOR LoadCursorA(void* instance, std::uintptr_t cursorId) {
  return reinterpret_cast<HCURSOR>(
      ::LoadCursorA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(cursorId)));
}

HCURSOR SetCursor(HCURSOR cursor) {
  return reinterpret_cast<HCURSOR>(::SetCursor(reinterpret_cast<::HCURSOR>(cursor)));
}

}  // namespace malvedon
