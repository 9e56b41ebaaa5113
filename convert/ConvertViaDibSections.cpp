#include "convert/ConvertViaDibSections.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// Where the 24-bit rows of a conversion go: a new blank block, or the
// source's own block, whose 24-bit rows start right after a 40-byte header.
struct TargetRows {
  std::optional<DibBlock> block;  // the new block; none when in the source's
  std::uint8_t* pixels = nullptr;
  std::uint64_t bytes = 0;  // of the pixel array
  ByteBuffer info;          // the BITMAPINFO the rows are read back as
};

// The 24-bit rows of `h` can be written over the source's own block when no
// 24-bit row is longer than a stored row and the block holds them all: each
// strip's rows then land at or below where its own and all later strips'
// rows are read from, after they were copied into the section.
bool FitsInSource(const DibBlock& source, const DeviceDib& from, std::uint64_t sourceStride,
                  std::uint64_t targetStride) {
  const BITMAPINFOHEADER& h = from.header;
  if (h.biWidth < 0 || h.biHeight < 0 || targetStride > sourceStride || from.pixelOffset < kInfoHeaderBytes)
    return false;
  const std::uint64_t bytes = SaturatingMultiply(targetStride, static_cast<std::uint64_t>(h.biHeight));
  return bytes <= UINT32_MAX && kInfoHeaderBytes + bytes <= source.bytes.size();
}

// Sets up the target rows, in the source's block `own` (the source itself,
// or none) when the rows fit there; false when they cannot be made.
bool MakeTargetRows(DibBlock* own, const DeviceDib& from, std::uint64_t sourceStride, std::uint64_t targetStride,
                    TargetRows& target) {
  const BITMAPINFOHEADER& h = from.header;
  if (own && FitsInSource(*own, from, sourceStride, targetStride)) {
    target.bytes = targetStride * static_cast<std::uint64_t>(h.biHeight);
    if (!AllocateZeroedBlock(target.info, kInfoHeaderBytes)) return false;
    WriteInfoHeader(target.info.data(),
                    Make24BitInfoHeader(h.biWidth, h.biHeight, static_cast<std::uint32_t>(target.bytes)));
    target.pixels = own->bytes.data() + kInfoHeaderBytes;
    return true;
  }
  // A top-down source (negative height) ends here.
  target.block = CreateBlankDib(h.biWidth, h.biHeight);
  if (!target.block) return false;
  std::optional<DeviceDib> to = DescribeDibForDevice(*target.block);
  if (!to) return false;
  target.info = std::move(to->info);
  target.pixels = target.block->bytes.data() + to->pixelOffset;
  target.bytes = to->pixelBytes;
  return true;
}

// The steps that can fail; returning none ends the route early, with the
// source as it was. Once the strips start nothing can fail, so rows written
// over the source's own block (`own`, the source itself when given) never
// leave it half converted.
std::optional<DibBlock> BlitToBlock(SectionRoute& r, const DibBlock& source, DibBlock* own) {
  std::optional<DeviceDib> from = DescribeDibForDevice(source);
  if (!from) return std::nullopt;
  const BITMAPINFOHEADER& h = from->header;
  if (h.biCompression != BI_RGB || h.biBitCount < 16) return std::nullopt;

  const std::int64_t height = h.biHeight;
  const auto sourceStride = static_cast<std::uint64_t>(std::max<std::int64_t>(0, DibRowBytes(h.biBitCount, h.biWidth)));
  const auto targetStride = static_cast<std::uint64_t>(std::max<std::int64_t>(0, DibRowBytes(24, h.biWidth)));
  TargetRows target;
  if (!MakeTargetRows(own, *from, sourceStride, targetStride, target)) return std::nullopt;
  // Two small sections serve the image a strip at a time (RowsPerSectionStrip). An
  // image converted whole, among them one without rows or columns, keeps
  // its own dimensions, so that the platform refuses its sections as it
  // refuses the image.
  std::int64_t stripRows = RowsPerSectionStrip(height, std::max(sourceStride, targetStride));
  if (stripRows == 0) stripRows = height;
  std::optional<ByteBuffer> sourceInfo = StripInfo(from->info, stripRows, sourceStride);
  std::optional<ByteBuffer> targetInfo = StripInfo(target.info, stripRows, targetStride);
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
    std::memcpy(target.pixels + out, targetBits, std::min(outRoom, target.bytes - std::min(out, target.bytes)));
  }
  if (target.block) return std::move(target.block);
  // The source's header, masks and table go last: the rows were read past them.
  std::memcpy(own->bytes.data(), target.info.data(), kInfoHeaderBytes);
  own->bytes.resize(static_cast<std::size_t>(kInfoHeaderBytes + target.bytes));
  return DibBlock{std::move(own->bytes)};
}


std::optional<DibBlock> ConvertWithSections(const DibBlock& source, DibBlock* own) {
  SectionRoute route;
  route.screen = GetDC(nullptr);
  route.sourceContext = CreateCompatibleDC(route.screen);
  route.targetContext = CreateCompatibleDC(route.screen);
  std::optional<DibBlock> result = BlitToBlock(route, source, own);
  ReleaseSectionRoute(route);
  return result;
}

}  // namespace

std::optional<DibBlock> ConvertViaDibSections(const DibBlock& source) {
  return ConvertWithSections(source, nullptr);
}

std::optional<DibBlock> ConvertViaDibSectionsInPlace(DibBlock& source) {
  std::optional<DibBlock> result = ConvertWithSections(source, &source);
  if (result) source.bytes = ByteBuffer();
  return result;
}

}  // namespace malvedon
