#include "convert/DeviceBitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/CreateBlankDib.h"
#include "convert/DeviceDib.h"
#include "convert/RunLengthStrips.h"
#include "platform/format/SizeArithmetic.h"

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

// Rows per strip (RowsPerStrip) for `dib`: uncompressed palette images,
// colour-mask images and run-length streams are drawn and read back a strip
// at a time through small device bitmaps; 0 for what is drawn whole:
// top-down rows, images without pixels and large images.
std::int64_t StripRows(const DeviceDib& dib) {
  const BITMAPINFOHEADER& h = dib.header;
  const bool palette = h.biCompression == BI_RGB && (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8);
  const bool masked = h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32);
  if ((!palette && !masked && !IsRunLengthCompression(h.biCompression)) || h.biWidth <= 0) return 0;
  // A run-length stream's strips hold no source rows.
  const std::int64_t sourceRow = IsRunLengthCompression(h.biCompression) ? 0 : DibRowBytes(h.biBitCount, h.biWidth);
  return RowsPerStrip(h.biHeight, static_cast<std::uint64_t>(std::max(sourceRow, DibRowBytes(24, h.biWidth))));
}

// The pixels of each strip: rows of the pixel array as they are, or the
// stream that draws the strip's rows of a run-length image.
struct StripSource {
  const std::uint8_t* rows = nullptr;  // the pixel array
  std::uint64_t stride = 0;            // of an uncompressed image
  std::vector<RunLengthStrip> strips;
  ByteBuffer stream;  // the current strip's when it is made, for a run-length image
};

// Points `bits` and `bytes` at the pixels of the strip of `count` rows from
// row `first` (strip number `strip`). False when memory is short.
bool StripPixels(StripSource& source, const BITMAPINFOHEADER& h, std::uint64_t strip, std::uint64_t first,
                 std::uint64_t count, const std::uint8_t*& bits, std::uint64_t& bytes) {
  if (source.strips.empty()) {
    bits = source.rows + first * source.stride;
    bytes = count * source.stride;
    return true;
  }
  return MakeRunLengthStripStream(source.rows, source.strips[strip], h.biWidth, static_cast<std::int64_t>(first),
                                  static_cast<std::int64_t>(count), source.stream, bits, bytes);
}

// Whether the 24-bit rows of an uncompressed image can be read back over
// its own block `block`: no 24-bit row is longer than a stored row (32 bits
// per pixel) and the block holds them all after a 40-byte header. Each
// strip's rows then land at or below where its own and every later strip's
// rows are read from, after its own were drawn.
bool FitsInBlock(const DibBlock& block, const DeviceDib& dib, std::uint64_t sourceStride) {
  const BITMAPINFOHEADER& h = dib.header;
  const auto targetStride = static_cast<std::uint64_t>(DibRowBytes(24, h.biWidth));
  if (IsRunLengthCompression(h.biCompression) || targetStride > sourceStride || dib.pixelOffset < kInfoHeaderBytes)
    return false;
  const std::uint64_t bytes = SaturatingMultiply(targetStride, static_cast<std::uint64_t>(h.biHeight));
  return bytes <= UINT32_MAX && kInfoHeaderBytes + bytes <= block.bytes.size();
}

// The conversion of an image StripRows serves; none when a step fails. With
// `own` (the block itself) the rows are read back over the block when they
// fit there (FitsInBlock); a step that fails after the first strip then
// leaves the block's pixels lost, but its header, masks and table as they
// were.
std::optional<DibBlock> ConvertInStrips(const DibBlock& block, const DeviceDib& dib, std::int64_t stripRows,
                                        HPALETTE palette, DibBlock* own) {
  const BITMAPINFOHEADER& h = dib.header;
  const auto targetStride = static_cast<std::uint64_t>(DibRowBytes(24, h.biWidth));
  const auto height = static_cast<std::uint64_t>(h.biHeight);
  StripSource source;
  source.rows = block.bytes.data() + dib.pixelOffset;
  if (IsRunLengthCompression(h.biCompression)) {
    // The stream is its declared biSizeImage bytes, which the block holds.
    if (!FindRunLengthStrips(source.rows, dib.pixelBytes, h.biCompression == BI_RLE4, h.biHeight, stripRows,
                             source.strips))
      return std::nullopt;
  } else {
    source.stride = static_cast<std::uint64_t>(DibRowBytes(h.biBitCount, h.biWidth));
    // Every row is read, whatever biSizeImage says.
    if (SaturatingMultiply(source.stride, height) > block.bytes.size() - dib.pixelOffset) return std::nullopt;
  }
  // The bytes between the header and the pixels, put back when a strip
  // fails after rows were read back over them.
  ByteBuffer between;
  const bool inPlace = own && FitsInBlock(block, dib, source.stride) &&
                       AllocateZeroedBlock(between, dib.pixelOffset - kInfoHeaderBytes);
  std::optional<DibBlock> target;
  if (inPlace) {
    if (!between.empty()) std::memcpy(between.data(), block.bytes.data() + kInfoHeaderBytes, between.size());
  } else {
    target = CreateBlankDib(h.biWidth, h.biHeight);
    if (!target) return std::nullopt;
  }
  std::optional<ByteBuffer> stripInfo = StripInfo(dib.info, stripRows, source.stride);
  if (!stripInfo) return std::nullopt;
  std::uint8_t readInfo[kInfoHeaderBytes];
  const auto restore = [&] {
    if (inPlace && !between.empty())
      std::memcpy(own->bytes.data() + kInfoHeaderBytes, between.data(), between.size());
    return std::nullopt;
  };

  // Each strip is drawn and read back as a whole image is: the palette is
  // selected and realized on the screen for each step.
  std::uint8_t* out = (inPlace ? own->bytes.data() : target->bytes.data()) + kInfoHeaderBytes;
  for (std::uint64_t first = 0; first < height; first += static_cast<std::uint64_t>(stripRows)) {
    const std::uint64_t count = std::min(static_cast<std::uint64_t>(stripRows), height - first);
    const std::uint8_t* bits = nullptr;
    std::uint64_t bytes = 0;
    if (!StripPixels(source, h, first / static_cast<std::uint64_t>(stripRows), first, count, bits, bytes))
      return restore();
    PutI32(stripInfo->data() + kBiHeightOffset, static_cast<std::int32_t>(count));
    PutU32(stripInfo->data() + kBiSizeImageOffset, static_cast<std::uint32_t>(bytes));
    ScreenWithPalette s;
    if (!AcquireScreen(palette, s)) return restore();
    HBITMAP bitmap =
        CreateDIBitmap(s.screen, stripInfo->data(), CBM_INIT, bits, stripInfo->data(), DIB_RGB_COLORS);
    ReleaseScreen(s);
    if (!bitmap) return restore();
    int lines = 0;
    if (AcquireScreen(palette, s)) {
      WriteInfoHeader(readInfo, Make24BitInfoHeader(h.biWidth, static_cast<std::int32_t>(count), 0));
      lines = GetDIBits(s.screen, bitmap, 0, static_cast<std::uint32_t>(count), out + first * targetStride,
                        readInfo, DIB_RGB_COLORS);
      ReleaseScreen(s);
    }
    DeleteObject(bitmap);
    if (lines == 0) return restore();
  }
  if (!inPlace) return target;
  // The header goes last: the strips were described from it.
  WriteInfoHeader(own->bytes.data(), Make24BitInfoHeader(h.biWidth, h.biHeight,
                                                         static_cast<std::uint32_t>(targetStride * height)));
  own->bytes.resize(static_cast<std::size_t>(kInfoHeaderBytes + targetStride * height));
  return DibBlock{std::move(own->bytes)};
}

// ConvertThroughDeviceBitmap, over `own` (the block itself) when given and
// the rows fit there.
std::optional<DibBlock> ConvertThroughScreen(const DibBlock& block, HPALETTE palette, DibBlock* own) {
  if (const std::optional<DeviceDib> dib = DescribeDibForDevice(block)) {
    if (const std::int64_t stripRows = StripRows(*dib); stripRows > 0) {
      HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      std::optional<DibBlock> result = ConvertInStrips(block, *dib, stripRows, palette, own);
      SetCursor(previous);
      return result;
    }
  }
  HBITMAP bitmap = MakeDeviceBitmap(&block, palette);
  std::optional<DibBlock> result = ReadBackDeviceBitmap(bitmap, palette);
  if (bitmap) DeleteObject(bitmap);
  return result;
}

}  // namespace

std::optional<DibBlock> ConvertThroughDeviceBitmap(const DibBlock& block, HPALETTE palette) {
  return ConvertThroughScreen(block, palette, nullptr);
}

std::optional<DibBlock> ConvertThroughDeviceBitmapInPlace(DibBlock& block, HPALETTE palette) {
  std::optional<DibBlock> result = ConvertThroughScreen(block, palette, &block);
  if (result) block.bytes = ByteBuffer();
  return result;
}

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
      SaturatingMultiply(static_cast<std::uint64_t>(DibRowBytes(24, h.biWidth)),
                         static_cast<std::uint64_t>(h.biHeight));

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
