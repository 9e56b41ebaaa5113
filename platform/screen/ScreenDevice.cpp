// The screen device of our own, modelled on a 32-bit true-colour display:
// device contexts, DIB sections, device-dependent bitmaps of the screen's
// format and logical palettes, which on such a display change no colour.
//
// Handles are checked against the objects alive, so a stale or foreign
// handle makes a call fail instead of touching freed memory. As on the
// platform, a bitmap is selected into at most one memory device context, an
// object that is selected cannot be deleted, and GetDIBits refuses a bitmap
// that is selected. There is one screen device context, which every GetDC
// hands out: what is selected into it stays selected when it is released,
// until something else is selected.
//
// Two services are narrower than the platform's, and fail rather than
// serve a request differently: BitBlt copies only between two memory
// contexts, and GetDIBits reads back only in the layout a bitmap keeps its
// pixels in (24-bit rows, bottom row first).
#include "platform/screen/ScreenDevice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/screen/DeviceStore.h"
#include "platform/screen/DeviceSurface.h"
#include "platform/screen/DibFormat.h"
#include "platform/gdi/Gdi.h"
#include "platform/screen/RunLengthDecoding.h"
#include "platform/format/SizeArithmetic.h"

namespace malvedon {

enum class GdiObjectKind { kBitmap, kPalette };

struct GdiObject {
  GdiObjectKind kind = GdiObjectKind::kBitmap;
  int selections = 0;  // device contexts it is selected into
  // Bitmaps keep their pixels as `format` lays them out in `bits`: a DIB
  // section as it was described, a device-dependent bitmap as the rows of a
  // bottom-up 24-bit DIB (see DeviceSurface.h).
  bool section = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  DibFormat format;
  // A device-dependent bitmap's pixels are memory of the device's own, as
  // display memory is a display's: its store is kept when the bitmap is
  // deleted, for the next bitmap of exactly its size (DeviceStore.h). A DIB
  // section's pixels are process memory handed out by address, and go back
  // to the heap with the section.
  PixelStore bits;
  // Palettes.
  std::vector<PALETTEENTRY> entries;
};

struct GdiDeviceContext {
  bool screen = false;
  HBITMAP bitmap = nullptr;  // none for the screen, whose surface is not kept
  HPALETTE palette = nullptr;
};

namespace {

std::unordered_map<const GdiObject*, std::unique_ptr<GdiObject>> g_objects;
std::unordered_map<const GdiDeviceContext*, std::unique_ptr<GdiDeviceContext>> g_contexts;
ScreenDeviceCounts g_tallies;
std::uint64_t g_fallibleCalls = 0;
std::uint64_t g_failAt = 0;

// What a memory device context holds before anything is selected into it,
// and every context's palette until one is selected: shared, never deleted.
GdiObject g_stockBitmap = [] {
  GdiObject b;
  b.width = 1;
  b.height = 1;
  b.format = Make24BitFormat(1, 1);
  b.bits.Allocate(DibFormatImageBytes(b.format), StoreReuse::kFree);
  return b;
}();
GdiObject g_stockPalette = [] {
  GdiObject p;
  p.kind = GdiObjectKind::kPalette;
  p.entries.resize(20);
  return p;
}();

bool IsStock(const GdiObject* o) { return o == &g_stockBitmap || o == &g_stockPalette; }

// The screen device context, and how many GetDC calls hold it: it is alive
// while one does.
GdiDeviceContext g_screen{true, nullptr, &g_stockPalette};
std::uint64_t g_screenHolds = 0;

// Counts one call that can fail and says whether it is to fail now.
bool InjectedFailure() {
  ++g_fallibleCalls;
  return g_failAt != 0 && g_fallibleCalls == g_failAt;
}

GdiObject* LiveObject(HGDIOBJ h, GdiObjectKind kind) {
  if (h == &g_stockBitmap || h == &g_stockPalette) return h->kind == kind ? h : nullptr;
  const auto it = g_objects.find(h);
  if (it == g_objects.end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

GdiDeviceContext* LiveContext(HDC dc) {
  if (dc == &g_screen) return g_screenHolds > 0 ? &g_screen : nullptr;
  const auto it = g_contexts.find(dc);
  return it == g_contexts.end() ? nullptr : it->second.get();
}

GdiObject* Adopt(std::unique_ptr<GdiObject> o) {
  GdiObject* raw = o.get();
  g_objects.emplace(raw, std::move(o));
  return raw;
}

HDC NewMemoryContext() {
  auto dc = std::make_unique<GdiDeviceContext>();
  dc->bitmap = &g_stockBitmap;
  dc->palette = &g_stockPalette;
  GdiDeviceContext* raw = dc.get();
  g_contexts.emplace(raw, std::move(dc));
  return raw;
}

void Deselect(GdiObject* o) {
  if (o && o->selections > 0) --o->selections;
}

template <typename T>
bool ResizeZeroed(std::vector<T>& v, std::uint64_t count) {
  try {
    v.assign(static_cast<std::size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

DeviceSurface SurfaceOf(GdiObject& b) {
  return DeviceSurface{b.bits.data(), b.width, b.height, b.format.stride};
}

// Stored row of a bitmap that shows as row `rowFromTop`.
std::uint8_t* BitmapRow(GdiObject& b, std::int64_t rowFromTop) {
  const std::int64_t stored = b.format.topDown ? rowFromTop : b.height - 1 - rowFromTop;
  return b.bits.data() + stored * b.format.stride;
}

// Colours of pixels 0 .. count-1 of row `rowFromTop` (count at most the
// bitmap's width).
void ReadBitmapRow(GdiObject& b, std::int64_t rowFromTop, std::int64_t count, std::uint32_t* out) {
  DecodeDibRow(b.format, BitmapRow(b, rowFromTop), count, out);
}

// Writes colours to pixels x .. x+count-1 of row `rowFromTop`, all inside the
// bitmap, whose format EncodeDibRow can write.
void WriteBitmapRow(GdiObject& b, std::int64_t rowFromTop, std::int64_t x, std::int64_t count,
                    const std::uint32_t* colors) {
  EncodeDibRow(b.format, colors, count, BitmapRow(b, rowFromTop) + x * (b.format.bitCount / 8));
}

// Draws the image of the packed DIB `format` + `bits` onto a device bitmap,
// bottom-left corners together, clipped to the bitmap. Each stored row of an
// uncompressed image is decoded straight into the device's row, and the
// rows' padding is zeroed, so that a store that was not cleared comes out
// as if it had been.
void DrawDib(const DibFormat& format, const std::uint8_t* bits, std::uint64_t streamBytes,
             GdiObject& target) {
  const DeviceSurface surface = SurfaceOf(target);
  if (IsRunLengthCompression(format.compression)) {
    DrawRunLengthStream(format, bits, streamBytes, surface);
    return;
  }
  for (std::int64_t stored = 0; stored < format.height; ++stored) {
    const std::int64_t y = format.topDown ? format.height - 1 - stored : stored;
    const ClippedRun run = ClipRun(surface, 0, y, format.width);
    if (run.count == 0) continue;
    DecodeDibRowTo24(format, bits + stored * format.stride, run.count, run.start);
    std::uint8_t* padding = surface.bits + y * surface.stride + 3 * surface.width;
    std::memset(padding, 0, static_cast<std::size_t>(surface.stride - 3 * surface.width));
  }
}

}  // namespace

HDC GetDC(void* window) {
  if (InjectedFailure() || window != nullptr) return nullptr;  // there are no windows
  ++g_screenHolds;
  return &g_screen;
}

int ReleaseDC(void*, HDC dc) {
  if (dc != &g_screen || g_screenHolds == 0) return 0;
  --g_screenHolds;
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  if (InjectedFailure() || (dc != nullptr && !LiveContext(dc))) return nullptr;
  return NewMemoryContext();
}

bool DeleteDC(HDC dc) {
  GdiDeviceContext* c = LiveContext(dc);
  if (!c || c->screen) return false;
  Deselect(c->bitmap);
  Deselect(c->palette);
  g_contexts.erase(c);
  return true;
}

HBITMAP CreateDIBSection(HDC dc, const std::uint8_t* bitmapInfo, std::uint32_t usage, void** bits,
                         void* section, std::uint32_t) {
  if (bits) *bits = nullptr;
  if (InjectedFailure() || !bitmapInfo || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
  if (dc != nullptr && !LiveContext(dc)) return nullptr;
  auto b = std::make_unique<GdiObject>();
  if (!ReadDibFormat(bitmapInfo, b->format)) return nullptr;
  if (IsRunLengthCompression(b->format.compression)) return nullptr;
  // A section's pixels are one plane; drawing into a device bitmap takes any
  // number of planes as one.
  if (b->format.planes != 1) return nullptr;
  b->section = true;
  b->width = b->format.width;
  b->height = b->format.height;
  if (!b->bits.Allocate(DibFormatImageBytes(b->format), StoreReuse::kFree)) return nullptr;
  if (bits) *bits = b->bits.data();
  ++g_tallies.dibSectionsMade;
  return Adopt(std::move(b));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (InjectedFailure()) return nullptr;
  GdiDeviceContext* c = LiveContext(dc);
  GdiObject* b = LiveObject(object, GdiObjectKind::kBitmap);
  if (!c || c->screen || !b) return nullptr;
  if (b == c->bitmap) return b;
  if (b->selections > 0 && !IsStock(b)) return nullptr;  // selected elsewhere
  HGDIOBJ previous = c->bitmap;
  Deselect(c->bitmap);
  ++b->selections;
  c->bitmap = b;
  return previous;
}

bool BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            std::uint32_t rop) {
  if (InjectedFailure() || rop != SRCCOPY) return false;
  GdiDeviceContext* tc = LiveContext(target);
  GdiDeviceContext* sc = LiveContext(source);
  if (!tc || !sc || tc == sc || !tc->bitmap || !sc->bitmap) return false;
  GdiObject& to = *tc->bitmap;
  GdiObject& from = *sc->bitmap;
  if (to.section && !CanEncodeDibFormat(to.format)) return false;

  // Clip the rectangle to both bitmaps: column c and row r of it are source
  // pixel (sourceX + c, sourceY + r) and target pixel (x + c, y + r), rows
  // counted from the top.
  const std::int64_t c0 = std::max<std::int64_t>({0, -std::int64_t{x}, -std::int64_t{sourceX}});
  const std::int64_t c1 = std::min<std::int64_t>({width, to.width - x, from.width - sourceX});
  const std::int64_t r0 = std::max<std::int64_t>({0, -std::int64_t{y}, -std::int64_t{sourceY}});
  const std::int64_t r1 = std::min<std::int64_t>({height, to.height - y, from.height - sourceY});
  if (c0 >= c1 || r0 >= r1) return true;
  const std::int64_t sourceColumn = sourceX + c0;
  if (to.format.bitCount == 24 && sourceColumn * from.format.bitCount % 8 == 0) {
    // Straight from the source's stored rows into the target's.
    for (std::int64_t r = r0; r < r1; ++r) {
      DecodeDibRowTo24(from.format, BitmapRow(from, sourceY + r) + sourceColumn * from.format.bitCount / 8,
                       c1 - c0, BitmapRow(to, y + r) + 3 * (x + c0));
    }
    return true;
  }
  std::vector<std::uint32_t> row;
  if (!ResizeZeroed(row, static_cast<std::uint64_t>(from.width))) return false;
  for (std::int64_t r = r0; r < r1; ++r) {
    ReadBitmapRow(from, sourceY + r, sourceX + c1, row.data());
    WriteBitmapRow(to, y + r, x + c0, c1 - c0, row.data() + sourceColumn);
  }
  return true;
}

bool GdiFlush() { return true; }

HBITMAP CreateDIBitmap(HDC dc, const std::uint8_t* header, std::uint32_t init, const void* bits,
                       const std::uint8_t* bitmapInfo, std::uint32_t usage) {
  if (InjectedFailure() || !LiveContext(dc) || !header) return nullptr;
  std::int64_t width = GetI32(header + kBiWidthOffset);
  std::int64_t height = GetI32(header + kBiHeightOffset);
  if (height < 0) height = -height;
  if (width == 0 || height == 0) {
    // A bitmap without pixels comes out as one black pixel, and nothing is
    // drawn into it, as on the platform; only a JPEG or PNG payload is
    // refused then.
    if (init & CBM_INIT) {
      const std::uint32_t compression = bitmapInfo ? GetU32(bitmapInfo + kBiCompressionOffset) : BI_JPEG;
      if (compression == BI_JPEG || compression == BI_PNG) return nullptr;
    }
    width = 1;
    height = 1;
    init = 0;
  }
  if (width < 0 ||
      SaturatingMultiply(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)) > MaxSurfaceBytes() / 4)
    return nullptr;

  DibFormat format;
  const bool draw = (init & CBM_INIT) != 0;
  if (draw && (!bitmapInfo || !bits || usage != DIB_RGB_COLORS || !ReadDibFormat(bitmapInfo, format)))
    return nullptr;

  auto b = std::make_unique<GdiObject>();
  b->width = width;
  b->height = height;
  b->format = Make24BitFormat(width, height);
  // A run-length stream writes every byte of the store, and so does an
  // uncompressed image at least as large as the bitmap (DrawDib zeroes the
  // rows' padding): then the store is not cleared first.
  const bool covered = draw && (IsRunLengthCompression(format.compression) || (format.width >= width && format.height >= height));
  if (!b->bits.Allocate(DibFormatImageBytes(b->format), StoreReuse::kKeep,
                        covered ? StoreFill::kUncleared : StoreFill::kZeroed))
    return nullptr;
  if (draw) {
    const std::uint32_t streamBytes = GetU32(bitmapInfo + kBiSizeImageOffset);
    DrawDib(format, static_cast<const std::uint8_t*>(bits), streamBytes, *b);
  }
  ++g_tallies.deviceBitmapsMade;
  return Adopt(std::move(b));
}

int GetDIBits(HDC dc, HBITMAP bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
              std::uint8_t* bitmapInfo, std::uint32_t usage) {
  if (InjectedFailure() || !LiveContext(dc) || !bitmapInfo || usage != DIB_RGB_COLORS) return 0;
  GdiObject* b = LiveObject(bitmap, GdiObjectKind::kBitmap);
  if (!b || b->selections > 0) return 0;
  DibFormat format;
  if (!ReadDibFormat(bitmapInfo, format)) return 0;
  // Lines are read back only in the layout the bitmap keeps them in: 24-bit
  // rows, bottom row first, as wide as the bitmap; they are copied as they
  // are.
  if (format.bitCount != 24 || format.compression != BI_RGB || format.topDown || format.width != b->width ||
      b->format.bitCount != 24 || b->format.topDown)
    return 0;
  PutU32(bitmapInfo + kBiSizeImageOffset, static_cast<std::uint32_t>(DibFormatImageBytes(format)));

  // Scan lines are counted from the bottom.
  const std::int64_t first = start;
  const std::int64_t end = std::min<std::int64_t>(std::min(format.height, b->height), first + lines);
  if (first >= end) return 0;
  if (bits) {
    std::memcpy(bits, b->bits.data() + first * format.stride,
                static_cast<std::size_t>((end - first) * format.stride));
  }
  return static_cast<int>(end - first);
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
  if (InjectedFailure() || !out || size <= 0) return 0;
  if (GdiObject* b = LiveObject(object, GdiObjectKind::kBitmap)) {
    BITMAP bm;
    bm.bmWidth = static_cast<std::int32_t>(b->width);
    bm.bmHeight = static_cast<std::int32_t>(b->height);
    bm.bmWidthBytes = static_cast<std::int32_t>(b->section ? b->format.stride : 4 * b->width);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = b->section ? b->format.bitCount : 32;
    bm.bmBits = b->section ? b->bits.data() : nullptr;
    const int n = std::min<int>(size, sizeof bm);
    std::memcpy(out, &bm, static_cast<std::size_t>(n));
    return n;
  }
  if (GdiObject* p = LiveObject(object, GdiObjectKind::kPalette)) {
    if (size < 2) return 0;
    const std::uint16_t count = static_cast<std::uint16_t>(p->entries.size());
    std::memcpy(out, &count, 2);
    return 2;
  }
  return 0;
}

bool DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return true;
  const auto it = g_objects.find(object);
  if (it == g_objects.end() || it->second->selections > 0) return false;
  g_objects.erase(it);
  return true;
}

HPALETTE CreatePalette(const std::uint8_t* logPalette) {
  if (InjectedFailure() || !logPalette) return nullptr;
  const std::uint16_t version = GetU16(logPalette);
  const std::uint16_t count = GetU16(logPalette + 2);
  if (version != kLogPaletteVersion || count == 0) return nullptr;
  auto p = std::make_unique<GdiObject>();
  p->kind = GdiObjectKind::kPalette;
  if (!ResizeZeroed(p->entries, count)) return nullptr;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* e = logPalette + 4 + 4 * i;
    p->entries[i] = PALETTEENTRY{e[0], e[1], e[2], e[3]};
  }
  return Adopt(std::move(p));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
  // Putting back the palette a context starts with needs nothing that could
  // run short.
  if (palette != &g_stockPalette && InjectedFailure()) return nullptr;
  GdiDeviceContext* c = LiveContext(dc);
  GdiObject* p = LiveObject(palette, GdiObjectKind::kPalette);
  if (!c || !p) return nullptr;
  HPALETTE previous = c->palette;
  Deselect(c->palette);
  ++p->selections;
  c->palette = p;
  if (!IsStock(p)) ++g_tallies.palettesSelected;
  return previous;
}

std::uint32_t RealizePalette(HDC dc) {
  GdiDeviceContext* c = LiveContext(dc);
  if (InjectedFailure() || !c) return GDI_ERROR;
  if (!IsStock(c->palette)) ++g_tallies.palettesRealized;
  // A true-colour display has no system palette to map entries into.
  return 0;
}

ScreenDeviceCounts CountScreenDeviceObjects() {
  ScreenDeviceCounts counts = g_tallies;
  counts.deviceContexts = g_contexts.size() + g_screenHolds;
  counts.bitmaps = 0;
  counts.palettes = 0;
  for (const auto& [key, object] : g_objects) {
    if (object->kind == GdiObjectKind::kBitmap)
      ++counts.bitmaps;
    else
      ++counts.palettes;
  }
  return counts;
}

void ResetScreenDeviceTallies() { g_tallies = ScreenDeviceCounts(); }

std::uint64_t FailNthScreenDeviceCall(std::uint64_t n) {
  const std::uint64_t made = g_fallibleCalls;
  g_fallibleCalls = 0;
  g_failAt = n;
  return made;
}

namespace {
std::uint64_t g_maxSurfaceBytes = kMaxSurfaceBytes;
}  // namespace

std::uint64_t MaxSurfaceBytes() { return g_maxSurfaceBytes; }

std::uint64_t SetMaxSurfaceBytes(std::uint64_t limit) {
  const std::uint64_t previous = g_maxSurfaceBytes;
  g_maxSurfaceBytes = limit;
  return previous;
}

}  // namespace malvedon
