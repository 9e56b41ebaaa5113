#include "compare/BoxFilter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/MemoryBlock.h"
#include "bitmap/Status.h"

// The filter is separable and works row by row with running sums, so its cost
// per pixel does not depend on the window width:
//   - columnSums holds, for every channel byte of the current row, the sum of
//     the n samples of its column centred on that row (rows outside the
//     image count as the border sample, 127). Moving on one row adds the row entering the window
//     and subtracts the one leaving it.
//   - A horizontal running sum over columnSums gives the n × n window sum.
//     Its three channel sums travel together in one 64-bit word.
//   - The window sums are divided by n × n, a constant for each width, which
//     the compiler turns into an exact multiply and shift.
// Output rows are written in place, so the original rows still needed by the
// column sums are kept in a ring of at most n / 2 + 1 rows; the image is
// never copied whole. Every loop but
// the horizontal one runs over whole rows of 16-bit or 8-bit values and is
// left to the compiler to vectorise.

namespace malvedon {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the horizontal running sum packs channel sums lowest address first");

constexpr int kMaxFilterWidth = 15;
constexpr std::uint8_t kBorderSample = 127;
constexpr std::uint64_t kMaxRingRows = kMaxFilterWidth / 2 + 1;

// A store and a later load whose addresses agree in their low 12 bits can
// stall the load as if it depended on the store. The pass that keeps a row
// in the ring stores to the ring and loads from the row side by side, so each
// ring slot has a page of slack, and a row's copy starts half a page away
// from the row's own address, modulo the page.
constexpr std::uint64_t kPageBytes = 4096;

// Scratch for one call, carved out of one block: the ring of original rows
// (each slot a row plus a page of slack), a row of border samples, the column
// sums (with half a window of border columns on each side), the window sums
// of one row, and a mask that picks the first byte of each pixel.
struct FilterScratch {
  std::vector<std::uint16_t> words;  // 16-bit values; the byte parts view the same storage
  std::uint8_t* ring = nullptr;
  std::uint64_t ringSlotBytes = 0;
  std::uint8_t* borderRow = nullptr;
  std::uint16_t* columnSums = nullptr;
  std::uint16_t* windowSums = nullptr;
  std::uint16_t* pixelMask = nullptr;
};

std::uint64_t AlignUp(std::uint64_t size) { return (size + 15) / 16 * 16; }

// The bytes of each part of the scratch.
struct ScratchLayout {
  std::uint64_t ringSlotBytes = 0;
  std::uint64_t ringBytes = 0;
  std::uint64_t borderBytes = 0;
  std::uint64_t columnBytes = 0;
  std::uint64_t windowBytes = 0;
  std::uint64_t maskBytes = 0;
  std::uint64_t totalBytes = 0;
};

ScratchLayout LayOutScratch(std::uint64_t rowBytes, std::uint64_t ringRows, std::uint64_t half) {
  // The horizontal sum reads and writes 64 bits at the last pixel, one
  // 16-bit value past the last channel: hence the + 1 entries.
  const std::uint64_t columnCount = rowBytes + 6 * half + 1;
  const std::uint64_t windowCount = rowBytes + 1;
  ScratchLayout l;
  l.ringSlotBytes = AlignUp(rowBytes + kPageBytes);
  l.ringBytes = ringRows * l.ringSlotBytes;
  l.borderBytes = AlignUp(rowBytes);
  l.columnBytes = AlignUp(2 * columnCount);
  l.windowBytes = AlignUp(2 * windowCount);
  l.maskBytes = AlignUp(2 * rowBytes);
  // Every part is a multiple of 16 bytes long, so each starts on a whole
  // 16-bit value; the byte parts are read and written as unsigned chars.
  l.totalBytes = l.ringBytes + l.borderBytes + l.columnBytes + l.windowBytes + l.maskBytes;
  return l;
}

bool AllocateScratch(FilterScratch& s, std::uint64_t rowBytes, std::uint64_t ringRows,
                     std::uint64_t half, std::uint8_t border) {
  const ScratchLayout l = LayOutScratch(rowBytes, ringRows, half);
  s.ringSlotBytes = l.ringSlotBytes;
  if (!AllocateZeroedArray(s.words, l.totalBytes / 2)) return false;
  std::uint16_t* p = s.words.data();
  s.ring = reinterpret_cast<std::uint8_t*>(p);
  p += l.ringBytes / 2;
  s.borderRow = reinterpret_cast<std::uint8_t*>(p);
  p += l.borderBytes / 2;
  s.columnSums = p;
  p += l.columnBytes / 2;
  s.windowSums = p;
  p += l.windowBytes / 2;
  s.pixelMask = p;

  std::fill_n(s.borderRow, rowBytes, border);
  for (std::uint64_t k = 0; k < rowBytes; ++k) s.pixelMask[k] = k % 3 == 0 ? 0xFFFF : 0;
  return true;
}

// Where in its ring slot the copy of `row` goes: half a page from the row's
// address, modulo the page.
std::uint8_t* PlaceRowCopy(std::uint8_t* slot, const std::uint8_t* row) {
  const auto rowAddress = reinterpret_cast<std::uintptr_t>(row);
  const auto slotAddress = reinterpret_cast<std::uintptr_t>(slot);
  return slot + (rowAddress + kPageBytes / 2 - slotAddress) % kPageBytes;
}

// columnSums += entering - leaving, channel byte by channel byte. The true
// sums never leave 0..15 × 255, so wrapping 16-bit arithmetic is exact.
void SlideColumnSums(std::uint16_t* __restrict sums, const std::uint8_t* __restrict entering,
                     const std::uint8_t* __restrict leaving, std::uint64_t count) {
  for (std::uint64_t k = 0; k < count; ++k)
    sums[k] = static_cast<std::uint16_t>(sums[k] + entering[k] - leaving[k]);
}

void AddToColumnSums(std::uint16_t* __restrict sums, const std::uint8_t* __restrict row,
                     std::uint64_t count) {
  for (std::uint64_t k = 0; k < count; ++k) sums[k] = static_cast<std::uint16_t>(sums[k] + row[k]);
}

std::uint64_t Load64(const std::uint16_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store64(std::uint16_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Window sums of one row from its column sums (`padded` starts `half`
// border pixels left of the first pixel). The blue, green and red sums of a
// pixel are the three low 16-bit lanes of one 64-bit word, which moves one
// pixel on by adding the entering column and subtracting the leaving one.
// Each lane stays below 65536 after the addition and never drops below 0
// after the subtraction, so no carry or borrow crosses from one channel into
// the next (and wrapping 64-bit arithmetic gives the same word whichever
// step the compiler takes first). The fourth lane overlaps the next pixel's
// first sum: it is garbage, carries only out of the top, and is overwritten
// by the next pixel's store.
void SumWindows(const std::uint16_t* padded, std::uint16_t* windows, std::uint64_t pixels,
                int n) {
  // The row is cut into kChains stretches, each with a running sum of its
  // own, advanced side by side: one running sum is a chain of dependent
  // additions, several keep the processor's adders busy.
  constexpr std::uint64_t kChains = 4;
  const std::uint64_t stretch = pixels / kChains;
  std::uint64_t sums[kChains];
  for (std::uint64_t c = 0; c < kChains; ++c) {
    const std::uint64_t start = stretch == 0 ? 0 : c * stretch;
    std::uint64_t sum = 0;
    for (int x = 0; x < n; ++x) sum += Load64(padded + 3 * (start + static_cast<std::uint64_t>(x)));
    sums[c] = sum;
  }
  if (stretch > 0) {
    for (std::uint64_t c = 0; c < kChains; ++c) Store64(windows + 3 * c * stretch, sums[c]);
    for (std::uint64_t j = 1; j < stretch; ++j) {
      for (std::uint64_t c = 0; c < kChains; ++c) {
        const std::uint64_t at = c * stretch + j;
        sums[c] = sums[c] + Load64(padded + 3 * (at + static_cast<std::uint64_t>(n) - 1)) - Load64(padded + 3 * (at - 1));
        Store64(windows + 3 * at, sums[c]);
      }
    }
  }
  // The last stretch runs on to the row's end.
  std::uint64_t sum = stretch == 0 ? sums[0] : sums[kChains - 1];
  std::uint64_t j = stretch == 0 ? 0 : kChains * stretch;
  if (stretch == 0) {
    Store64(windows, sum);
    j = 1;
  }
  for (; j < pixels; ++j) {
    sum = sum + Load64(padded + 3 * (j + static_cast<std::uint64_t>(n) - 1)) - Load64(padded + 3 * (j - 1));
    Store64(windows + 3 * j, sum);
  }
}

// Keeps the row's original bytes in `kept`, then overwrites the row with
// windows / (n × n), byte by byte. Copying in the same loop saves a pass
// over the row.
template <int kN>
void DivideWindows(const std::uint16_t* __restrict windows, std::uint8_t* __restrict row,
                   std::uint8_t* __restrict kept, std::uint64_t count) {
  constexpr std::uint16_t kArea = kN * kN;
  for (std::uint64_t k = 0; k < count; ++k) {
    kept[k] = row[k];
    row[k] = static_cast<std::uint8_t>(windows[k] / kArea);
  }
}

void DivideWindows(const std::uint16_t* windows, std::uint8_t* row, std::uint8_t* kept,
                   std::uint64_t count, int n) {
  switch (n) {
    case 3: return DivideWindows<3>(windows, row, kept, count);
    case 5: return DivideWindows<5>(windows, row, kept, count);
    case 7: return DivideWindows<7>(windows, row, kept, count);
    case 9: return DivideWindows<9>(windows, row, kept, count);
    case 11: return DivideWindows<11>(windows, row, kept, count);
    case 13: return DivideWindows<13>(windows, row, kept, count);
    default: return DivideWindows<15>(windows, row, kept, count);
  }
}

// Largest blue + green + red sum of the row's `count / 3` pixels. Every
// byte position gets the sum of itself and the next two; the mask keeps the
// positions where a pixel starts.
int LargestPixelSum(const std::uint8_t* __restrict row, const std::uint16_t* __restrict mask,
                    std::uint64_t count) {
  std::int16_t best = 0;
  for (std::uint64_t k = 0; k + 2 < count; ++k) {
    const auto sum = static_cast<std::int16_t>((row[k] + row[k + 1] + row[k + 2]) & mask[k]);
    best = std::max(best, sum);
  }
  return best;
}

int LargestPixelSumPlain(const std::uint8_t* row, std::uint64_t count) {
  int best = 0;
  for (std::uint64_t k = 0; k < count; k += 3) best = std::max(best, row[k] + row[k + 1] + row[k + 2]);
  return best;
}

// The filter, and with `measure` the largest pixel sum of its output.
int FilterImage(std::optional<DibBlock>& image, int width, std::uint8_t border, bool measure);

}  // namespace

int NormalizeFilterWidth(int width) {
  if (width % 2 == 0) ++width;
  return std::min(width, kMaxFilterWidth);
}

int BoxFilterImage(std::optional<DibBlock>& image, int width) {
  return FilterImage(image, width, kBorderSample, true);
}

int BoxFilterImageWithBorder(std::optional<DibBlock>& image, int width, std::uint8_t border) {
  return FilterImage(image, width, border, true);
}

int SmoothImage(std::optional<DibBlock>& image, int width) {
  return FilterImage(image, width, kBorderSample, false);
}

namespace {

int FilterImage(std::optional<DibBlock>& image, int width, std::uint8_t border, bool measure) {
  if (!image) return kStatusNoInput;
  const int n = NormalizeFilterWidth(width);
  Pixels24 located;
  if (const int refusal = Locate24BitPixels(*image, located); refusal != kStatusOk) return refusal;
  const std::int64_t w = located.width;
  if (w <= 0 || located.height <= 0) return 0;
  if (!located.rowsFit) return kStatusNotAccessible;
  const std::uint64_t stride = located.stride;
  const auto height = static_cast<std::uint64_t>(located.height);

  std::uint8_t* pixels = image->bytes.data() + located.offset;
  const auto rowBytes = 3 * static_cast<std::uint64_t>(w);
  auto rowAt = [&](std::uint64_t y) { return pixels + y * stride; };

  if (n < 0) {
    // The window is empty: every sum is 0.
    for (std::uint64_t y = 0; y < height; ++y) std::fill_n(rowAt(y), rowBytes, 0);
    return 0;
  }
  if (n == 1) {
    if (!measure) return 0;
    int best = 0;
    for (std::uint64_t y = 0; y < height; ++y)
      best = std::max(best, LargestPixelSumPlain(rowAt(y), rowBytes));
    return best;
  }

  const auto half = static_cast<std::uint64_t>(n / 2);
  const std::uint64_t ringRows = std::min(half + 1, height);
  FilterScratch s;
  if (!AllocateScratch(s, rowBytes, ringRows, half, border)) return kStatusNoFilterMemory;

  // Border columns: n border samples each.
  std::uint16_t* columns = s.columnSums + 3 * half;
  std::fill_n(s.columnSums, 3 * half, static_cast<std::uint16_t>(n * border));
  std::fill_n(columns + rowBytes, 3 * half + 1, static_cast<std::uint16_t>(n * border));
  // Column sums of row 0: rows -half to half.
  std::fill_n(columns, rowBytes, 0);
  for (std::uint64_t y = 0; y <= 2 * half; ++y)
    AddToColumnSums(columns, y >= half && y - half < height ? rowAt(y - half) : s.borderRow,
                    rowBytes);

  // Where each ring slot's row copy starts.
  std::uint8_t* kept[kMaxRingRows] = {};
  int best = 0;
  for (std::uint64_t i = 0; i < height; ++i) {
    const std::uint64_t ringIndex = i % ringRows;
    if (i > 0) {
      // Row i + half enters the window, row i - half - 1 leaves it; that one
      // has been overwritten already and is read from the ring, where row
      // i's original takes its place.
      const std::uint8_t* entering = i + half < height ? rowAt(i + half) : s.borderRow;
      const std::uint8_t* leaving = i > half ? kept[ringIndex] : s.borderRow;
      SlideColumnSums(columns, entering, leaving, rowBytes);
    }
    std::uint8_t* row = rowAt(i);
    kept[ringIndex] = PlaceRowCopy(s.ring + ringIndex * s.ringSlotBytes, row);
    SumWindows(s.columnSums, s.windowSums, static_cast<std::uint64_t>(w), n);
    DivideWindows(s.windowSums, row, kept[ringIndex], rowBytes, n);
    if (measure) best = std::max(best, LargestPixelSum(row, s.pixelMask, rowBytes));
  }
  return best;
}

}  // namespace

std::uint64_t BoxFilterScratchBytes(std::int64_t width, std::int64_t height, int filterWidth) {
  const int n = NormalizeFilterWidth(filterWidth);
  if (n < 2 || width <= 0 || height <= 0) return 0;
  const auto half = static_cast<std::uint64_t>(n / 2);
  const std::uint64_t ringRows = std::min(half + 1, static_cast<std::uint64_t>(height));
  return LayOutScratch(3 * static_cast<std::uint64_t>(width), ringRows, half).totalBytes;
}

int BorderBaseline(std::int64_t width, std::int64_t height, int filterWidth) {
  const int n = NormalizeFilterWidth(filterWidth);
  if (n < 2 || width <= 0 || height <= 0) return 0;
  // A corner pixel's window holds the fewest samples inside the image; each
  // channel is the outside samples' 127s divided by the window's area.
  const std::int64_t reach = n / 2 + 1;
  const std::int64_t inside = std::min(reach, width) * std::min(reach, height);
  const std::int64_t area = static_cast<std::int64_t>(n) * n;
  return static_cast<int>(3 * (kBorderSample * (area - inside) / area));
}

}  // namespace malvedon
