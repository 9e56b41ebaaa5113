// The drawing and user-interface services the conversion to 24 bits per pixel
// uses, under the names of the platform's graphics device interface. On
// Windows they can be the real services; elsewhere a screen device of our
// own, modelled on a 32-bit true-colour display, stands in for them.
//
// Structures passed as bytes keep the platform's layout: a BITMAPINFO is the
// 40-byte BITMAPINFOHEADER followed by three colour masks when biCompression
// is BI_BITFIELDS and then the colour table (a 108- or 124-byte header holds
// its masks in its own fields instead), a LOGPALETTE is
// u16 palVersion, u16 palNumEntries, then palNumEntries PALETTEENTRYs of four
// bytes (red, green, blue, flags).
#pragma once

#include <cstdint>

namespace malvedon {

struct GdiObject;         // a device-dependent bitmap, a DIB section or a logical palette
struct GdiDeviceContext;  // the screen, or a memory device context
struct GdiCursor;

using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HPALETTE = GdiObject*;
using HDC = GdiDeviceContext*;
using HCURSOR = GdiCursor*;

struct PALETTEENTRY {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
};

// What GetObjectA reports of a bitmap.
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 0;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t CBM_INIT = 4;
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t GDI_ERROR = 0xFFFFFFFF;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr std::uint16_t kLogPaletteVersion = 0x300;
inline constexpr std::uintptr_t IDC_WAIT = 32514;

// Device contexts. GetDC(nullptr) is the screen; a memory context starts
// with a 1 × 1 stock bitmap selected. A context made with
// CreateCompatibleDC(nullptr) is compatible with the screen.
HDC GetDC(void* window);
int ReleaseDC(void* window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);

// A DIB section laid out as `bitmapInfo` describes; *bits receives the
// address of its pixel bytes (bmWidthBytes × |bmHeight| of them).
HBITMAP CreateDIBSection(HDC dc, const std::uint8_t* bitmapInfo, std::uint32_t usage, void** bits,
                         void* section, std::uint32_t offset);
// Selects a bitmap into a memory device context; yields the object it
// replaces, or none on failure (a bitmap is selected into one context at a
// time). BitBlt copies a rectangle between the bitmaps selected into two
// memory contexts, clipped to both, in the target's format.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
bool BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            std::uint32_t rop);
bool GdiFlush();

// A device-dependent bitmap of the screen's format, as wide and high as
// `header` says, with the image of `bitmapInfo` + `bits` drawn into it when
// `init` is CBM_INIT. `bits` holds the stored rows of an uncompressed image,
// and biSizeImage bytes of a run-length stream, which is not read further.
HBITMAP CreateDIBitmap(HDC dc, const std::uint8_t* header, std::uint32_t init, const void* bits,
                       const std::uint8_t* bitmapInfo, std::uint32_t usage);
// Reads `lines` scan lines from `start` of a bitmap into `bits` in the format
// of `bitmapInfo` (bottom-up when its height is positive). With no `bits`,
// only fills in the header (biSizeImage among it). Yields the lines read (or
// that would be read), 0 on failure; the bitmap must not be selected into a
// context.
int GetDIBits(HDC dc, HBITMAP bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
              std::uint8_t* bitmapInfo, std::uint32_t usage);
// Copies up to `size` bytes of the object's description (a BITMAP for
// bitmaps, the u16 entry count for palettes) to `out`; yields the bytes
// copied, 0 on failure.
int GetObjectA(HGDIOBJ object, int size, void* out);
// Deletes a bitmap or a palette; false for one still selected into a
// context, or a handle that is not alive.
bool DeleteObject(HGDIOBJ object);

// Logical palettes. SelectPalette yields the palette it replaces, or none on
// failure; RealizePalette yields the entries mapped, GDI_ERROR on failure.
// A palette is deleted with DeleteObject once no context holds it.
HPALETTE CreatePalette(const std::uint8_t* logPalette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
std::uint32_t RealizePalette(HDC dc);

// User interface.
int MessageBoxA(void* owner, const char* text, const char* caption, std::uint32_t type);
HCURSOR LoadCursorA(void* instance, std::uintptr_t cursorId);
HCURSOR SetCursor(HCURSOR cursor);

}  // namespace malvedon
