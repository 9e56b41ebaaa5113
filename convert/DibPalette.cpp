#include "convert/DibPalette.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "convert/ColorHistogram.h"
#include "convert/ColorMasks.h"
#include "convert/MaskedCodes.h"

namespace malvedon {
namespace {

inline constexpr std::uint32_t kMaxLogPaletteEntries = 65535;

// True when `length` bytes from `offset` lie inside a block of `total` bytes.
bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t total) {
  return offset <= total && length <= total - offset;
}

// Adds `count` pixels to the histogram: `fill(tables)` adds each pixel's 1
// at its code to one of four tables of wide counts, and the bins then take
// the tables' sums cut at kMaxBinCount, as counting each pixel into its
// saturating bin would leave them: one pass with no test per pixel. The
// tables lie 64 bytes off a multiple of 4 KiB apart: a bin's four counters
// at the same place within a 4 KiB page would make the processor take each
// increment as depending on the last. Short of memory for the tables, each
// pixel i goes into its saturating bin under code(i).
template <typename Fill, typename CodeOf>
void CountCodes(std::uint64_t count, Fill fill, CodeOf code, ColorHistogram& histogram) {
  constexpr std::uint64_t kTables = 4;
  constexpr std::uint64_t kTableStride = kColorBinCount + 16;
  std::vector<std::uint32_t> counts;
  ColorBin* bins = HistogramBins(histogram);
  if (!AllocateZeroedArray(counts, kTables * kTableStride)) {
    for (std::uint64_t i = 0; i < count; ++i) {
      ColorBin& bin = bins[code(i)];
      if (bin.count != kMaxBinCount) ++bin.count;
    }
    return;
  }
  std::uint32_t* const tables[kTables] = {counts.data(), counts.data() + kTableStride,
                                          counts.data() + 2 * kTableStride, counts.data() + 3 * kTableStride};
  fill(tables);
  for (std::uint32_t k = 0; k < kColorBinCount; ++k) {
    const std::uint64_t total = std::uint64_t{tables[0][k]} + tables[1][k] + tables[2][k] + tables[3][k];
    bins[k].count = static_cast<std::uint16_t>(std::min<std::uint64_t>(total, kMaxBinCount));
  }
}

// Counts `count` masked pixels of `pixelBytes` (2 or 4) bytes each from
// `pixels` into a fresh histogram. A 16-bit pixel's code is looked up in a
// table of all 65536 values (a 5-6-5 image's value is its code); 32-bit
// pixels are worked out a block at a time.
void CountMaskedPixels(const std::uint8_t* pixels, std::uint64_t count, std::uint64_t pixelBytes,
                       const std::uint32_t (&masks)[3], ColorHistogram& histogram) {
  const MaskedCodeLayout layout = MakeMaskedCodeLayout(masks[0], masks[1], masks[2]);
  if (pixelBytes == 4) {
    CountCodes(
        count, [&](std::uint32_t* const tables[4]) { CountMaskedCodes32(pixels, count, layout, tables); },
        [&](std::uint64_t i) { return MaskedCode(GetU32(pixels + 4 * i), layout); }, histogram);
    return;
  }
  const auto value = [&](std::uint64_t i) { return std::uint32_t{GetU16(pixels + 2 * i)}; };
  const auto countBy = [&](auto code) {
    CountCodes(count, [&](std::uint32_t* const tables[4]) { CountCodesInTurns(count, code, tables); }, code, histogram);
  };
  if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
    countBy(value);
    return;
  }
  std::vector<std::uint16_t> table;
  if (!AllocateZeroedArray(table, kColorBinCount)) {
    countBy([&](std::uint64_t i) { return MaskedCode(value(i), layout); });
    return;
  }
  for (std::uint32_t v = 0; v < kColorBinCount; ++v) table[v] = static_cast<std::uint16_t>(MaskedCode(v, layout));
  const std::uint16_t* codes = table.data();
  countBy([&](std::uint64_t i) { return std::uint32_t{codes[value(i)]}; });
}

DibPaletteKind Halftone(ByteBuffer& logPalette) {
  return MakeHalftonePalette(logPalette) ? DibPaletteKind::kHalftone : DibPaletteKind::kNone;
}

// The 256 most frequent colours of a filled histogram, which is released
// before the LOGPALETTE is allocated.
DibPaletteKind PopularColors(std::optional<ColorHistogram>& histogram, ByteBuffer& logPalette) {
  std::uint8_t entries[kPopularColorCount * 4] = {};
  PickPopularColors(*histogram, entries, kPopularColorCount);
  histogram.reset();
  if (!PaletteFromColorTable(entries, kPopularColorCount, logPalette)) return DibPaletteKind::kNone;
  return DibPaletteKind::kPopularity;
}

DibPaletteKind MaskedPopularityPalette(const std::uint8_t* block, std::uint64_t blockBytes,
                                       const BITMAPINFOHEADER& h, ByteBuffer& logPalette,
                                       bool& masksWithGaps) {
  const std::uint64_t maskOffset = h.biSize;
  if (!Fits(maskOffset, kMaskBytes, blockBytes)) return DibPaletteKind::kNone;
  std::optional<ColorHistogram> histogram = NewColorHistogram();
  if (!histogram) return Halftone(logPalette);

  const std::uint32_t masks[3] = {GetU32(block + maskOffset), GetU32(block + maskOffset + 4),
                                  GetU32(block + maskOffset + 8)};
  for (const std::uint32_t mask : masks) {
    if (!MaskIsContiguous(mask)) {
      MessageBoxA(nullptr, kStrangeMasksText, kStrangeMasksCaption, MB_ICONINFORMATION);
      masksWithGaps = true;
      return Halftone(logPalette);
    }
  }

  // The pixels are read as one run of values, so at 16 bits the padding
  // value that ends each odd-width row is counted as a pixel too.
  const std::uint64_t pixelBytes = h.biBitCount / 8;
  std::int64_t width = h.biWidth;
  if (h.biBitCount == 16) width = (width + 1) & ~std::int64_t{1};
  const std::int64_t wanted = std::int64_t{h.biHeight} * width;
  const std::uint64_t pixelOffset = DibPixelOffset(h);
  const std::uint64_t present =
      pixelOffset <= blockBytes ? (blockBytes - pixelOffset) / pixelBytes : 0;
  const std::uint64_t count =
      wanted <= 0 ? 0 : std::min(static_cast<std::uint64_t>(wanted), present);

  CountMaskedPixels(block + pixelOffset, count, pixelBytes, masks, *histogram);
  return PopularColors(histogram, logPalette);
}

DibPaletteKind PlainPopularityPalette(const std::uint8_t* block, std::uint64_t blockBytes,
                                      const BITMAPINFOHEADER& h, ByteBuffer& logPalette) {
  std::optional<ColorHistogram> histogram = NewColorHistogram();
  if (!histogram) return Halftone(logPalette);

  const std::uint64_t pixelOffset = DibPixelOffset(h);
  if (h.biWidth > 0 && pixelOffset < blockBytes) {
    const std::uint64_t width = static_cast<std::uint64_t>(h.biWidth);
    const std::uint64_t stride = static_cast<std::uint64_t>(DibRowBytes(24, h.biWidth));
    const std::uint64_t available = blockBytes - pixelOffset;
    const std::uint8_t* pixels = block + pixelOffset;
    std::uint64_t rowStart = 0;
    for (std::int64_t r = 0; r < h.biHeight && rowStart < available; ++r, rowStart += stride) {
      const std::uint64_t columns = std::min(width, (available - rowStart) / 3);
      const std::uint8_t* p = pixels + rowStart;
      for (std::uint64_t x = 0; x < columns; ++x, p += 3) {
        AddToHistogram(*histogram, p[0], p[1], p[2]);
      }
    }
  }
  return PopularColors(histogram, logPalette);
}

}  // namespace

bool PaletteFromColorTable(const std::uint8_t* entries, std::uint32_t n, ByteBuffer& logPalette) {
  if (n > kMaxLogPaletteEntries) {
    logPalette.clear();
    return false;
  }
  if (!AllocateZeroedBlock(logPalette, kLogPaletteHeaderBytes + std::uint64_t{4} * n)) return false;
  PutU16(logPalette.data(), kLogPaletteVersion);
  PutU16(logPalette.data() + 2, static_cast<std::uint16_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* quad = entries + 4 * i;
    std::uint8_t* entry = logPalette.data() + kLogPaletteHeaderBytes + 4 * i;
    entry[0] = quad[2];  // red
    entry[1] = quad[1];  // green
    entry[2] = quad[0];  // blue
  }
  return true;
}

bool MakeHalftonePalette(ByteBuffer& logPalette) {
  constexpr std::uint32_t kEntries = 256;
  if (!AllocateZeroedBlock(logPalette, kLogPaletteHeaderBytes + 4 * kEntries)) return false;
  PutU16(logPalette.data(), kLogPaletteVersion);
  PutU16(logPalette.data() + 2, kEntries);
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    std::uint8_t* entry = logPalette.data() + kLogPaletteHeaderBytes + 4 * i;
    entry[0] = static_cast<std::uint8_t>((i % 8) * 32);
    entry[1] = static_cast<std::uint8_t>((i / 8 % 8) * 32);
    entry[2] = static_cast<std::uint8_t>((i / 64) * 64);
  }
  return true;
}

namespace {

DibPaletteKind BuildLogPalette(std::uint8_t* block, std::uint64_t blockBytes, ByteBuffer& logPalette,
                               bool& masksWithGaps) {
  logPalette.clear();
  if (block == nullptr || blockBytes < kInfoHeaderBytes) return DibPaletteKind::kNone;
  BITMAPINFOHEADER h = ReadInfoHeader(block);
  if (h.biSize == kCoreHeaderBytes) return DibPaletteKind::kNone;

  const std::uint16_t colors = DibColorCount(h);
  h.biClrUsed = colors;
  WriteInfoHeader(block, h);
  if (colors != 0) {
    const std::uint64_t tableOffset =
        std::uint64_t{h.biSize} + (h.biCompression == BI_BITFIELDS ? kMaskBytes : 0);
    const bool made = Fits(tableOffset, std::uint64_t{4} * colors, blockBytes) &&
                      PaletteFromColorTable(block + tableOffset, colors, logPalette);
    return made ? DibPaletteKind::kColorTable : DibPaletteKind::kNone;
  }
  switch (h.biBitCount) {
    case 16:
    case 32:
      return MaskedPopularityPalette(block, blockBytes, h, logPalette, masksWithGaps);
    case 24:
      return PlainPopularityPalette(block, blockBytes, h, logPalette);
    default:
      return DibPaletteKind::kNone;
  }
}

}  // namespace

DibPaletteKind BuildDibLogPalette(std::uint8_t* block, std::uint64_t blockBytes, ByteBuffer& logPalette,
                                  PaletteChoice* choice) {
  bool masksWithGaps = false;
  const DibPaletteKind kind = BuildLogPalette(block, blockBytes, logPalette, masksWithGaps);
  if (choice) *choice = PaletteChoice{kind, masksWithGaps};
  return kind;
}

HPALETTE BuildDibPalette(std::uint8_t* block, std::uint64_t blockBytes, PaletteChoice* choice) {
  ByteBuffer logPalette;  // freed as soon as the palette is made
  if (BuildDibLogPalette(block, blockBytes, logPalette, choice) == DibPaletteKind::kNone) return nullptr;
  return CreatePalette(logPalette.data());
}

}  // namespace malvedon
