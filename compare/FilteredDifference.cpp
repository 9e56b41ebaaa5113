#include "compare/FilteredDifference.h"

#include <algorithm>
#include <cstdint>

#include "bitmap/MemoryBlock.h"
#include "bitmap/Status.h"
#include "compare/BoxFilter.h"
#include "platform/format/SizeArithmetic.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_WIDE_VECTORS 1
#endif

#if defined(__GNUC__) || defined(__clang__)
#define MALVEDON_ROW_STEP [[gnu::always_inline]] inline
#else
#define MALVEDON_ROW_STEP inline
#endif

// How the sweep goes. Step r of the sweep
//   1. filters row r of both images from their running column sums (the n
//      rows r - n/2 to r + n/2, rows outside the image counting as border
//      samples), then moves those sums on to row r + 1: the row entering is
//      still as read, and the one leaving is the last the sums need;
//   2. takes the grey difference of the two filtered rows into a ring of
//      the last n + 1 grey rows;
//   3. moves the difference's column sums on by that grey row, and filters
//      difference row r - n/2 from them, whose window is now complete;
//      widened to blue, green and red it replaces that row of the second
//      image, whose original the column sums of step 1 no longer need.
// After the last image row, n/2 more steps finish the difference rows with
// border rows entering. Every step's loops run over whole rows of 8- or
// 16-bit values and are left to the compiler to vectorise; they are built
// twice, for the baseline processor and, where the processor has them, for
// 256-bit vectors.
//
// The horizontal window sum of a row adds n column sums `S` apart (S = 3
// for the three channels of a pixel row, 1 for a grey row). It is built
// from sums of 2, 4 and 8 neighbouring columns, each made once from the one
// before, so that a window of 15 costs six additions a value instead of 14.
// A row goes in stretches of kStretch values, which keeps the partial sums
// in the first-level cache. Sums stay below 15 × 15 × 255 = 57375, so 16-bit
// values hold them exactly.

namespace malvedon {
namespace {

constexpr std::uint8_t kBorderSample = 127;
constexpr int kMaxWidth = 15;
constexpr std::uint64_t kStretch = 1024;
// Room past the end of each part, so that no part's last value is the
// last byte of the block.
constexpr std::uint64_t kSlack = 64;

std::uint64_t AlignUp(std::uint64_t bytes) { return SaturatingAdd(bytes, 63) / 64 * 64; }

// The parts of one RowFilterState, in bytes.
struct StateLayout {
  std::uint64_t sums = 0, partial = 0, filtered = 0, ring = 0, border = 0, total = 0;
};

// `count` values a row (3 × width for an image, width for the difference),
// `spacing` between the samples of one channel, and the ring's rows (0 for
// none).
StateLayout LayOutState(std::uint64_t count, std::uint64_t spacing, std::uint64_t half, std::uint64_t ringRows) {
  StateLayout l;
  const std::uint64_t reach = 2 * half * spacing;
  l.sums = AlignUp(SaturatingMultiply(2, SaturatingAdd(count, reach + kSlack)));
  l.partial = AlignUp(2 * (std::min(count, kStretch) + reach + kSlack));
  l.filtered = AlignUp(SaturatingAdd(count, kSlack));
  l.ring = AlignUp(SaturatingMultiply(ringRows, SaturatingAdd(count, kSlack)));
  l.border = l.filtered;
  l.total = SaturatingAdd(SaturatingAdd(SaturatingAdd(l.sums, SaturatingMultiply(3, l.partial)),
                                        SaturatingAdd(l.filtered, l.border)),
                          l.ring);
  return l;
}

std::uint64_t DifferenceRingRows(const FilteredDifference& s) {
  return std::min(static_cast<std::uint64_t>(s.n) + 1, s.height);
}

bool AllocateState(RowFilterState& f, std::uint64_t count, std::uint64_t spacing, std::uint64_t half,
                   std::uint64_t ringRows, int n) {
  const StateLayout l = LayOutState(count, spacing, half, ringRows);
  if (!AllocateZeroedArray(f.words, l.total / 2)) return false;
  std::uint16_t* p = f.words.data();
  f.columnSums = p + half * spacing;
  p += l.sums / 2;
  f.pairs = p;
  p += l.partial / 2;
  f.quads = p;
  p += l.partial / 2;
  f.octets = p;
  p += l.partial / 2;
  f.filtered = reinterpret_cast<std::uint8_t*>(p);
  p += l.filtered / 2;
  f.borderRow = reinterpret_cast<std::uint8_t*>(p);
  p += l.border / 2;
  f.ring = ringRows > 0 ? reinterpret_cast<std::uint8_t*>(p) : nullptr;
  std::fill_n(f.borderRow, count, kBorderSample);
  // The border columns hold n border samples each, for good.
  const auto borderSum = static_cast<std::uint16_t>(n * kBorderSample);
  std::fill_n(f.columnSums - half * spacing, half * spacing, borderSum);
  std::fill_n(f.columnSums + count, half * spacing, borderSum);
  return true;
}

// sums += entering - leaving. The true sums stay within 0..15 × 255, so
// wrapping 16-bit arithmetic is exact.
MALVEDON_ROW_STEP void SlideSums(std::uint16_t* __restrict sums, const std::uint8_t* __restrict entering,
                                 const std::uint8_t* __restrict leaving, std::uint64_t count) {
  for (std::uint64_t k = 0; k < count; ++k)
    sums[k] = static_cast<std::uint16_t>(sums[k] + entering[k] - leaving[k]);
}

// The n × n window sums of one row, divided by n × n, into `out`. The
// column sums are read from `half` × kSpacing values before the row to as
// many after it.
template <int kN, std::uint64_t kSpacing>
MALVEDON_ROW_STEP void FilterRow(const RowFilterState& f, std::uint8_t* __restrict out, std::uint64_t count) {
  constexpr std::uint64_t kHalf = kN / 2;
  constexpr auto kArea = static_cast<std::uint16_t>(kN * kN);
  constexpr std::uint64_t s = kSpacing;
  std::uint16_t* __restrict pairs = f.pairs;
  std::uint16_t* __restrict quads = f.quads;
  std::uint16_t* __restrict octets = f.octets;
  for (std::uint64_t start = 0; start < count; start += kStretch) {
    const std::uint64_t length = std::min(kStretch, count - start);
    const std::uint16_t* __restrict p = f.columnSums - kHalf * s + start;
    // pairs[j] sums columns j and j + s, quads[j] four, octets[j] eight;
    // each is made as far as the window's later terms read it.
    if constexpr (kN >= 2) {
      for (std::uint64_t j = 0; j < length + (kN - 2) * s; ++j) pairs[j] = static_cast<std::uint16_t>(p[j] + p[j + s]);
    }
    if constexpr (kN >= 4) {
      for (std::uint64_t j = 0; j < length + (kN - 4) * s; ++j)
        quads[j] = static_cast<std::uint16_t>(pairs[j] + pairs[j + 2 * s]);
    }
    if constexpr (kN >= 8) {
      for (std::uint64_t j = 0; j < length + (kN - 8) * s; ++j)
        octets[j] = static_cast<std::uint16_t>(quads[j] + quads[j + 4 * s]);
    }
    // The window of kN columns as the sums of its binary digits' widths.
    constexpr std::uint64_t kAfterOctets = (kN & 8) * s;
    constexpr std::uint64_t kAfterQuads = kAfterOctets + (kN & 4) * s;
    constexpr std::uint64_t kAfterPairs = kAfterQuads + (kN & 2) * s;
    std::uint8_t* __restrict o = out + start;
    for (std::uint64_t j = 0; j < length; ++j) {
      std::uint16_t sum = 0;
      if constexpr ((kN & 8) != 0) sum = static_cast<std::uint16_t>(sum + octets[j]);
      if constexpr ((kN & 4) != 0) sum = static_cast<std::uint16_t>(sum + quads[j + kAfterOctets]);
      if constexpr ((kN & 2) != 0) sum = static_cast<std::uint16_t>(sum + pairs[j + kAfterQuads]);
      if constexpr ((kN & 1) != 0) sum = static_cast<std::uint16_t>(sum + p[j + kAfterPairs]);
      o[j] = static_cast<std::uint8_t>(sum / kArea);
    }
  }
}

// Grey difference of two filtered pixel rows: (|Δblue| + |Δgreen| + |Δred|) / 3.
MALVEDON_ROW_STEP void GreyDifference(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                                      std::uint8_t* __restrict grey, std::uint64_t width) {
  for (std::uint64_t x = 0; x < width; ++x) {
    const int blue = a[3 * x] - b[3 * x];
    const int green = a[3 * x + 1] - b[3 * x + 1];
    const int red = a[3 * x + 2] - b[3 * x + 2];
    const int sum = (blue < 0 ? -blue : blue) + (green < 0 ? -green : green) + (red < 0 ? -red : red);
    grey[x] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sum) / 3);
  }
}

// Stores a grey row as blue, green and red; returns its largest value
// joined with `best`.
MALVEDON_ROW_STEP std::uint8_t WidenGrey(const std::uint8_t* __restrict grey, std::uint8_t* __restrict row,
                                         std::uint64_t width, std::uint8_t best) {
  for (std::uint64_t x = 0; x < width; ++x) {
    const std::uint8_t g = grey[x];
    row[3 * x] = g;
    row[3 * x + 1] = g;
    row[3 * x + 2] = g;
    best = std::max(best, g);
  }
  return best;
}

MALVEDON_ROW_STEP std::uint8_t* GreyRow(const FilteredDifference& s, std::uint64_t y) {
  return s.d.ring + (y % DifferenceRingRows(s)) * (s.width + kSlack);
}

// Sweeps until `rows` difference rows are final or the sweep is complete.
template <int kN>
MALVEDON_ROW_STEP void SweepRows(FilteredDifference& s, std::uint64_t rows) {
  constexpr std::uint64_t kHalf = kN / 2;
  const std::uint64_t w = s.width;
  const std::uint64_t c = 3 * w;
  const std::uint64_t h = s.height;
  const std::uint64_t stride = s.stride;
  auto best = static_cast<std::uint8_t>(s.best);
  while (s.rowsDone < rows && s.step < h + kHalf) {
    const std::uint64_t r = s.step;
    if (r < h) {
      FilterRow<kN, 3>(s.a, s.a.filtered, c);
      FilterRow<kN, 3>(s.b, s.b.filtered, c);
      if (r + 1 < h) {
        const bool enters = r + 1 + kHalf < h;
        const bool leaves = r >= kHalf;
        SlideSums(s.a.columnSums, enters ? s.first + (r + 1 + kHalf) * stride : s.a.borderRow,
                  leaves ? s.first + (r - kHalf) * stride : s.a.borderRow, c);
        SlideSums(s.b.columnSums, enters ? s.second + (r + 1 + kHalf) * stride : s.b.borderRow,
                  leaves ? s.second + (r - kHalf) * stride : s.b.borderRow, c);
      }
      GreyDifference(s.a.filtered, s.b.filtered, GreyRow(s, r), w);
    }
    // The difference's column sums now cover grey rows r - 2 × half to r.
    SlideSums(s.d.columnSums, r < h ? GreyRow(s, r) : s.d.borderRow,
              r >= 2 * kHalf + 1 ? GreyRow(s, r - 2 * kHalf - 1) : s.d.borderRow, w);
    if (r >= kHalf) {
      const std::uint64_t i = r - kHalf;
      FilterRow<kN, 1>(s.d, s.d.filtered, w);
      best = WidenGrey(s.d.filtered, s.second + i * stride, w, best);
      s.rowsDone = i + 1;
    }
    ++s.step;
  }
  s.best = best;
}

template <int kN>
void SweepRowsPortable(FilteredDifference& s, std::uint64_t rows) {
  SweepRows<kN>(s, rows);
}

#if defined(MALVEDON_WIDE_VECTORS)
template <int kN>
__attribute__((target("avx2"))) void SweepRowsWide(FilteredDifference& s, std::uint64_t rows) {
  SweepRows<kN>(s, rows);
}

// The same loops built for 512-bit vectors, which take the rows in half as
// many steps.
#if defined(__clang__)
#define MALVEDON_SWEEP_512 __attribute__((target("avx512f,avx512bw,avx512vl"), min_vector_width(512)))
#else
#define MALVEDON_SWEEP_512 __attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512")))
#endif
template <int kN>
MALVEDON_SWEEP_512 void SweepRowsWide512(FilteredDifference& s, std::uint64_t rows) {
  SweepRows<kN>(s, rows);
}

// Chosen once, by what the processor can do.
const int kWidestVectorBits = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") ? 512
                              : __builtin_cpu_supports("avx2")                                           ? 256
                                                                                                         : 0;
#endif

template <int kN>
void SweepRowsFor(FilteredDifference& s, std::uint64_t rows) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (s.vectorBits >= 512) return SweepRowsWide512<kN>(s, rows);
  if (s.vectorBits >= 256) return SweepRowsWide<kN>(s, rows);
#endif
  SweepRowsPortable<kN>(s, rows);
}

void Sweep(FilteredDifference& s, std::uint64_t rows) {
  switch (s.n) {
    case 3: return SweepRowsFor<3>(s, rows);
    case 5: return SweepRowsFor<5>(s, rows);
    case 7: return SweepRowsFor<7>(s, rows);
    case 9: return SweepRowsFor<9>(s, rows);
    case 11: return SweepRowsFor<11>(s, rows);
    case 13: return SweepRowsFor<13>(s, rows);
    default: return SweepRowsFor<15>(s, rows);
  }
}

// Column sums of row 0: image rows -half to half, border rows outside.
void StartColumnSums(RowFilterState& f, const std::uint8_t* pixels, std::uint64_t stride, std::uint64_t height,
                     std::uint64_t count, std::uint64_t half) {
  std::fill_n(f.columnSums, count, 0);
  for (std::uint64_t y = 0; y <= 2 * half; ++y) {
    const std::uint8_t* row = y >= half && y - half < height ? pixels + (y - half) * stride : f.borderRow;
    for (std::uint64_t k = 0; k < count; ++k) f.columnSums[k] = static_cast<std::uint16_t>(f.columnSums[k] + row[k]);
  }
}

}  // namespace

bool CanSweepFilteredDifference(const DibBlock& first, const DibBlock& second, int filterWidth) {
  const int n = NormalizeFilterWidth(filterWidth);
  if (n < 3 || n > kMaxWidth) return false;
  Pixels24 a, b;
  if (Locate24BitPixels(first, a) != kStatusOk || Locate24BitPixels(second, b) != kStatusOk) return false;
  if (!a.rowsFit || !b.rowsFit || a.width != b.width || a.height != b.height) return false;
  // The step-by-step filter must find memory wherever the sweep does, and
  // be refused by the block limit wherever the sweep would be: each of the
  // sweep's blocks is at most as large as the filter's, which must be
  // allowed.
  const std::uint64_t filterBytes = BoxFilterScratchBytes(a.width, a.height, filterWidth);
  const auto w = static_cast<std::uint64_t>(a.width);
  const auto half = static_cast<std::uint64_t>(n / 2);
  const std::uint64_t ringRows = std::min(static_cast<std::uint64_t>(n) + 1, static_cast<std::uint64_t>(a.height));
  const std::uint64_t imageBytes = LayOutState(3 * w, 3, half, 0).total;
  const std::uint64_t differenceBytes = LayOutState(w, 1, half, ringRows).total;
  return filterBytes <= MaxBlockBytes() && imageBytes <= filterBytes && differenceBytes <= filterBytes;
}

bool StartFilteredDifference(FilteredDifference& sweep, const DibBlock& first, DibBlock& second,
                             int filterWidth, SweepStep& failed) {
  Pixels24 a, b;
  Locate24BitPixels(first, a);
  Locate24BitPixels(second, b);
  FilteredDifference& s = sweep;
  s = FilteredDifference();
  s.first = first.bytes.data() + a.offset;
  s.second = second.bytes.data() + b.offset;
  s.width = static_cast<std::uint64_t>(a.width);
  s.height = static_cast<std::uint64_t>(a.height);
  s.stride = a.stride;
  s.n = NormalizeFilterWidth(filterWidth);
#if defined(MALVEDON_WIDE_VECTORS)
  s.vectorBits = kWidestVectorBits;
#endif
  const auto half = static_cast<std::uint64_t>(s.n / 2);
  const std::uint64_t c = 3 * s.width;
  // In the order the step-by-step chain allocates its filters' rows.
  failed = SweepStep::kFirstFilter;
  if (!AllocateState(s.a, c, 3, half, 0, s.n)) return false;
  failed = SweepStep::kSecondFilter;
  if (!AllocateState(s.b, c, 3, half, 0, s.n)) return false;
  failed = SweepStep::kFinalFilter;
  if (!AllocateState(s.d, s.width, 1, half, DifferenceRingRows(s), s.n)) return false;
  failed = SweepStep::kNone;
  StartColumnSums(s.a, s.first, s.stride, s.height, c, half);
  StartColumnSums(s.b, s.second, s.stride, s.height, c, half);
  // Before the first step the difference's column sums cover n border rows.
  std::fill_n(s.d.columnSums, s.width, static_cast<std::uint16_t>(s.n * kBorderSample));
  return true;
}

std::uint64_t AdvanceFilteredDifference(FilteredDifference& sweep, std::uint64_t rows) {
  Sweep(sweep, std::min(rows, sweep.height));
  return sweep.rowsDone;
}

int FinishFilteredDifference(FilteredDifference& sweep) {
  Sweep(sweep, sweep.height);
  return 3 * sweep.best;
}

}  // namespace malvedon
