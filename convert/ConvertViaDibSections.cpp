#include "convert/ConvertViaDibSections.h"

#include <algorithm>
#include <cstring>

#include "bitmap/CreateBlankDib.h"
#include "convert/DeviceDib.h"
#include "platform/format/SizeArithmetic.h"
#include "platform/gdi/Gdi.h"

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
  return SaturatingMultiply(static_cast<std::uint64_t>(bm.bmWidthBytes), rows);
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

  // A top-down source (negative height) ends here.
  std::optional<DibBlock> target = CreateBlankDib(h.biWidth, h.biHeight);
  if (!target) return std::nullopt;
  std::optional<DeviceDib> to = DescribeDibForDevice(*target);
  if (!to) return std::nullopt;

  const std::int64_t height = h.biHeight;
  const auto sourceStride = static_cast<std::uint64_t>(std::max<std::int64_t>(0, DibRowBytes(h.biBitCount, h.biWidth)));
  const auto targetStride = static_cast<std::uint64_t>(std::max<std::int64_t>(0, DibRowBytes(24, h.biWidth)));
  // Two small sections serve the image a strip at a time (RowsPerStrip). An
  // image converted whole, among them one without rows or columns, keeps
  // its own dimensions, so that the platform refuses its sections as it
  // refuses the image.
  std::int64_t stripRows = RowsPerStrip(height, std::max(sourceStride, targetStride));
  if (stripRows == 0) stripRows = height;
  std::optional<ByteBuffer> sourceInfo = StripInfo(from->info, stripRows, sourceStride);
  std::optional<ByteBuffer> targetInfo = StripInfo(to->info, stripRows, targetStride);
  if (!sourceInfo || !targetInfo) return std::nullopt;

  std::uint8_t* sourceBits = MakeSelectedSection(r, r.sourceContext, *sourceInfo, r.sourceSection);
  if (!sourceBits) return std::nullopt;
  std::uint8_t* targetBits = MakeSelectedSection(r, r.targetContext, *targetInfo, r.targetSection);
  if (!targetBits) return std::nullopt;
  // A header can claim more pixel bytes than the image's rows hold, or
  // fewer; rows it does not hold are black.
  const std::optional<std::uint64_t> sourceRoom = SectionBytes(r.sourceSection);
  const std::optional<std::uint64_t> targetRoom = SectionBytes(r.targetSection);
  if (!sourceRoom || !targetRoom) return std::nullopt;

  const std::uint8_t* sourcePixels = source.bytes.data() + from->pixelOffset;
  std::uint8_t* targetPixels = target->bytes.data() + to->pixelOffset;
  for (std::int64_t first = 0; first < height; first += stripRows) {
    // Stored rows first .. first + rows - 1, bottom row first, fill the
    // strip's bottom rows.
    const std::int64_t rows = std::min(stripRows, height - first);
    const std::uint64_t at = SaturatingMultiply(static_cast<std::uint64_t>(first), sourceStride);
    const std::uint64_t room =
        std::min(*sourceRoom, SaturatingMultiply(static_cast<std::uint64_t>(rows), sourceStride));
    const std::uint64_t held = from->pixelBytes > at ? std::min(from->pixelBytes - at, room) : 0;
    std::memcpy(sourceBits, sourcePixels + at, held);
    std::memset(sourceBits + held, 0, room - held);
    const auto top = static_cast<int>(stripRows - rows);
    BitBlt(r.targetContext, 0, top, h.biWidth, static_cast<int>(rows), r.sourceContext, 0, top, SRCCOPY);
    GdiFlush();
    const std::uint64_t out = SaturatingMultiply(static_cast<std::uint64_t>(first), targetStride);
    const std::uint64_t outRoom =
        std::min(*targetRoom, SaturatingMultiply(static_cast<std::uint64_t>(rows), targetStride));
    std::memcpy(targetPixels + out, targetBits, std::min(outRoom, to->pixelBytes - std::min(out, to->pixelBytes)));
  }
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
