#include "convert/ConvertViaDibSections.h"

#include <algorithm>
#include <cstring>

#include "bitmap/CreateBlankDib.h"
#include "convert/DeviceDib.h"
#include "platform/Gdi.h"

namespace malvedon {
namespace {

// The device objects of one conversion, each released only if it was made.
struct SectionRoute {
  HDC screen = nullptr;
  HDC sourceContext = nullptr;
  HDC targetContext = nullptr;
  HBITMAP sourceSection = nullptr;
  HBITMAP targetSection = nullptr;
};

void ReleaseSectionRoute(SectionRoute& r) {
  if (r.screen) ReleaseDC(nullptr, r.screen);
  // Deleting a context gives up the section selected into it.
  if (r.sourceContext) DeleteDC(r.sourceContext);
  if (r.targetContext) DeleteDC(r.targetContext);
  if (r.sourceSection) DeleteObject(r.sourceSection);
  if (r.targetSection) DeleteObject(r.targetSection);
}

// Bytes of pixels the platform gave a DIB section; none when it does not say.
std::optional<std::uint64_t> SectionBytes(HBITMAP section) {
  BITMAP bm;
  if (GetObjectA(section, sizeof bm, &bm) != sizeof bm || bm.bmWidthBytes < 0) return std::nullopt;
  const std::uint64_t rows =
      bm.bmHeight < 0 ? 0 - static_cast<std::uint64_t>(bm.bmHeight) : static_cast<std::uint64_t>(bm.bmHeight);
  return static_cast<std::uint64_t>(bm.bmWidthBytes) * rows;
}

// Makes a DIB section laid out as `info` and selects it into `context`.
// Yields its bits, or none when either step fails.
std::uint8_t* MakeSelectedSection(SectionRoute& r, HDC context, const ByteBuffer& info, HBITMAP& section) {
  void* bits = nullptr;
  section = CreateDIBSection(r.screen, info.data(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits || !SelectObject(context, section)) return nullptr;
  return static_cast<std::uint8_t*>(bits);
}

// The steps that can fail; returning none ends the route early.
std::optional<DibBlock> BlitToNewBlock(SectionRoute& r, const DibBlock& source) {
  std::optional<DeviceDib> from = DescribeDibForDevice(source);
  if (!from) return std::nullopt;
  const BITMAPINFOHEADER& h = from->header;
  if (h.biCompression != BI_RGB || h.biBitCount < 16) return std::nullopt;

  std::optional<DibBlock> target = CreateBlankDib(h.biWidth, h.biHeight);
  if (!target) return std::nullopt;
  std::optional<DeviceDib> to = DescribeDibForDevice(*target);
  if (!to) return std::nullopt;

  std::uint8_t* sourceBits = MakeSelectedSection(r, r.sourceContext, from->info, r.sourceSection);
  if (!sourceBits) return std::nullopt;
  // A header can claim more pixel bytes than the section holds.
  const std::optional<std::uint64_t> sourceRoom = SectionBytes(r.sourceSection);
  if (!sourceRoom) return std::nullopt;
  std::memcpy(sourceBits, source.bytes.data() + from->pixelOffset, std::min(from->pixelBytes, *sourceRoom));

  std::uint8_t* targetBits = MakeSelectedSection(r, r.targetContext, to->info, r.targetSection);
  if (!targetBits) return std::nullopt;
  BitBlt(r.targetContext, 0, 0, h.biWidth, h.biHeight, r.sourceContext, 0, 0, SRCCOPY);
  GdiFlush();
  const std::optional<std::uint64_t> targetRoom = SectionBytes(r.targetSection);
  if (!targetRoom) return std::nullopt;
  std::memcpy(target->bytes.data() + to->pixelOffset, targetBits, std::min(to->pixelBytes, *targetRoom));
  return target;
}

}  // namespace

std::optional<DibBlock> ConvertViaDibSections(const DibBlock& source) {
  SectionRoute route;
  route.screen = GetDC(nullptr);
  route.sourceContext = CreateCompatibleDC(route.screen);
  route.targetContext = CreateCompatibleDC(route.screen);
  std::optional<DibBlock> result = BlitToNewBlock(route, source);
  ReleaseSectionRoute(route);
  return result;
}

}  // namespace malvedon
