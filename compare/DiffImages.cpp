#include "compare/DiffImages.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "bitmap/Status.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace malvedon {
namespace {

// Rows are taken a chunk of kChunkPixels pixels at a time, each step a loop
// over the chunk's channel bytes that the compiler vectorises:
//   1. e = |a - b| per channel byte;
//   2. t = e + the next two e, so that t at a pixel's first byte is the
//      pixel's difference sum d;
//   3. every byte takes t from its pixel's first byte, picked with masks of
//      the byte's place within its pixel; then min, max, and d / 3.
// Every byte of a pixel carries the same d, so the minimum and maximum over
// bytes are those over pixels.
constexpr std::size_t kChunkPixels = 64;
constexpr std::size_t kChunkBytes = 3 * kChunkPixels;

struct PlaceMasks {
  std::uint16_t first[kChunkBytes];   // 0xFFFF where the byte is a pixel's blue
  std::uint16_t second[kChunkBytes];  // ... its green
  std::uint16_t third[kChunkBytes];   // ... its red
};

constexpr PlaceMasks MakePlaceMasks() {
  PlaceMasks m{};
  for (std::size_t k = 0; k < kChunkBytes; ++k) {
    m.first[k] = k % 3 == 0 ? 0xFFFF : 0;
    m.second[k] = k % 3 == 1 ? 0xFFFF : 0;
    m.third[k] = k % 3 == 2 ? 0xFFFF : 0;
  }
  return m;
}

constexpr PlaceMasks kPlaceMasks = MakePlaceMasks();

struct DiffRange {
  std::int16_t smallest = 1000;
  std::int16_t largest = 0;
};

// Compares `bytes` (a multiple of 3, at most kChunkBytes) channel bytes of a
// and b, writes the grey values into b and widens `range`.
void DiffChunk(const std::uint8_t* a, std::uint8_t* b, std::size_t bytes, DiffRange& range) {
  // t[k + 2] is the sum from byte k on, so that step 3 can look two bytes
  // back from the first byte; e ends with two zeros, read for the last
  // pixel's green and red bytes, whose sums the masks drop.
  std::uint16_t e[kChunkBytes + 2];
  std::uint16_t t[kChunkBytes + 2];
  for (std::size_t k = 0; k < bytes; ++k)
    e[k] = static_cast<std::uint16_t>(a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
  e[bytes] = 0;
  e[bytes + 1] = 0;
  t[0] = 0;
  t[1] = 0;
  for (std::size_t k = 0; k < bytes; ++k)
    t[k + 2] = static_cast<std::uint16_t>(e[k] + e[k + 1] + e[k + 2]);
  std::int16_t smallest = range.smallest;
  std::int16_t largest = range.largest;
  for (std::size_t k = 0; k < bytes; ++k) {
    const auto d = static_cast<std::uint16_t>((t[k + 2] & kPlaceMasks.first[k]) |
                                              (t[k + 1] & kPlaceMasks.second[k]) |
                                              (t[k] & kPlaceMasks.third[k]));
    smallest = std::min(smallest, static_cast<std::int16_t>(d));
    largest = std::max(largest, static_cast<std::int16_t>(d));
    b[k] = static_cast<std::uint8_t>(d / 3);
  }
  range.smallest = smallest;
  range.largest = largest;
}

// One row of `width` pixels, in chunks.
void DiffRowInChunks(const std::uint8_t* a, std::uint8_t* b, std::uint64_t width, DiffRange& range) {
  const std::uint64_t rowBytes = 3 * width;
  for (std::uint64_t at = 0; at < rowBytes; at += kChunkBytes) {
    const std::uint64_t bytes = std::min<std::uint64_t>(kChunkBytes, rowBytes - at);
    DiffChunk(a + at, b + at, static_cast<std::size_t>(bytes), range);
  }
}

#if defined(MALVEDON_WIDE_VECTORS)
// Sixteen pixels (48 bytes) at a time: the byte differences |a - b| are
// split into their blue, green and red bytes by shuffles, widened to 16 bits
// and added into the sixteen sums d; min and max run over d, d / 3 is
// (d × 0xAAAB) >> 17, exact for d up to 765, and the sixteen grey bytes are
// shuffled back out to three bytes each. The pixels left over go in chunks.
__attribute__((target("avx2"))) void DiffRowShuffled(const std::uint8_t* a, std::uint8_t* b, std::uint64_t width,
                                                     DiffRange& range) {
  // For each channel, the shuffles that pick its bytes out of the first,
  // second and third 16 bytes of the 48 (-1: none from there).
  const __m128i blue0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i blue1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i blue2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i green0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i green1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i green2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i red0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i red1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i red2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  // Each grey byte out to the three bytes of its pixel.
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const __m256i third = _mm256_set1_epi16(static_cast<short>(0xAAAB));
  __m256i smallest = _mm256_set1_epi16(range.smallest);
  __m256i largest = _mm256_set1_epi16(range.largest);
  std::uint64_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* pa = a + 3 * x;
    std::uint8_t* pb = b + 3 * x;
    __m128i e[3];
    for (int k = 0; k < 3; ++k) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16 * k));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16 * k));
      e[k] = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
    }
    const __m128i blue = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(e[0], blue0), _mm_shuffle_epi8(e[1], blue1)),
                                      _mm_shuffle_epi8(e[2], blue2));
    const __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(e[0], green0), _mm_shuffle_epi8(e[1], green1)),
                                       _mm_shuffle_epi8(e[2], green2));
    const __m128i red = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(e[0], red0), _mm_shuffle_epi8(e[1], red1)),
                                     _mm_shuffle_epi8(e[2], red2));
    const __m256i d = _mm256_add_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(blue), _mm256_cvtepu8_epi16(green)),
                                       _mm256_cvtepu8_epi16(red));
    smallest = _mm256_min_epu16(smallest, d);
    largest = _mm256_max_epu16(largest, d);
    const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(d, third), 1);
    const __m128i grey = _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pb), _mm_shuffle_epi8(grey, spread0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pb + 16), _mm_shuffle_epi8(grey, spread1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pb + 32), _mm_shuffle_epi8(grey, spread2));
  }
  alignas(32) std::uint16_t lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), smallest);
  for (const std::uint16_t v : lanes) range.smallest = std::min(range.smallest, static_cast<std::int16_t>(v));
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), largest);
  for (const std::uint16_t v : lanes) range.largest = std::max(range.largest, static_cast<std::int16_t>(v));
  DiffRowInChunks(a + 3 * x, b + 3 * x, width - x, range);
}

// Chosen once, by what the processor can do.
const bool kHasWideVectors = __builtin_cpu_supports("avx2");
#endif

using DiffRow = void (*)(const std::uint8_t*, std::uint8_t*, std::uint64_t, DiffRange&);

int DiffImagesBy(const std::optional<DibBlock>& first, std::optional<DibBlock>& second, DiffRow diffRow) {
  if (!first || !second) return kStatusNoInput;
  // Both blocks are located and checked for a core header before either
  // depth is looked at.
  Pixels24 a, b;
  const int locatedA = Locate24BitPixels(*first, a);
  const int locatedB = Locate24BitPixels(*second, b);
  if (locatedA == kStatusNotAccessible || locatedB == kStatusNotAccessible) return kStatusNotAccessible;
  if (locatedA != kStatusOk || locatedB != kStatusOk) return kStatusNot24Bit;
  if (a.width != b.width || a.height != b.height) return kStatusSizesDiffer;
  if (a.width <= 0 || a.height <= 0) return kStatusNothingToCompare;
  if (!a.rowsFit || !b.rowsFit) return kStatusNotAccessible;

  const auto width = static_cast<std::uint64_t>(a.width);
  const std::uint64_t stride = a.stride;
  const auto rows = static_cast<std::uint64_t>(a.height);
  const std::uint8_t* pa = first->bytes.data() + a.offset;
  std::uint8_t* pb = second->bytes.data() + b.offset;
  DiffRange range;
  for (std::uint64_t row = 0; row < rows; ++row) diffRow(pa + row * stride, pb + row * stride, width, range);
  return range.largest - range.smallest;
}

}  // namespace

int DiffImages(const std::optional<DibBlock>& first, std::optional<DibBlock>& second) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasWideVectors) return DiffImagesBy(first, second, &DiffRowShuffled);
#endif
  return DiffImagesBy(first, second, &DiffRowInChunks);
}

int DiffImagesPortable(const std::optional<DibBlock>& first, std::optional<DibBlock>& second) {
  return DiffImagesBy(first, second, &DiffRowInChunks);
}

}  // namespace malvedon
