#include "convert/MaskedCodes.h"

#include <algorithm>

#include "convert/ColorMasks.h"
#include "platform/format/DibWire.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace malvedon {
namespace {

// The field of `width` bits at bit `at` of the code for channel `mask`.
CodeField MakeCodeField(std::uint32_t mask, std::int32_t width, std::int32_t at) {
  while (CountSetBits(mask) > 8) mask &= mask - 1;
  CodeField field;
  if (mask == 0) return field;
  const auto low = static_cast<std::int32_t>(LowestSetBit(mask));
  const auto up = 8 - static_cast<std::int32_t>(CountSetBits(mask));
  // Bit j of the 8-bit value is pixel bit j − up + low; the field takes
  // value bits 8 − width to 7, so pixel bits below `cut` are dropped.
  const std::int32_t cut = 8 - width - up + low;
  field.bits = cut > 0 ? mask & ~((std::uint32_t{1} << cut) - 1) : mask;
  const std::int32_t move = at - 8 + width + up - low;
  if (move >= 0) {
    field.left = static_cast<std::uint32_t>(move);
  } else {
    field.right = static_cast<std::uint32_t>(-move);
  }
  return field;
}

#if defined(MALVEDON_WIDE_VECTORS)

// A layout's masks and shifts, each in a vector register.
struct WideLayout {
  __m256i bits[3];
  __m128i right[3];
  __m128i left[3];
};

__attribute__((target("avx2"))) inline WideLayout MakeWideLayout(const MaskedCodeLayout& layout) {
  WideLayout wide;
  const CodeField* fields[3] = {&layout.red, &layout.green, &layout.blue};
  for (int c = 0; c < 3; ++c) {
    wide.bits[c] = _mm256_set1_epi32(static_cast<int>(fields[c]->bits));
    wide.right[c] = _mm_cvtsi32_si128(static_cast<int>(fields[c]->right));
    wide.left[c] = _mm_cvtsi32_si128(static_cast<int>(fields[c]->left));
  }
  return wide;
}

// The codes of eight pixels.
__attribute__((target("avx2"))) inline __m256i WideCodes(__m256i v, const WideLayout& w) {
  __m256i codes = _mm256_setzero_si256();
  for (int c = 0; c < 3; ++c) {
    const __m256i field = _mm256_srl_epi32(_mm256_and_si256(v, w.bits[c]), w.right[c]);
    codes = _mm256_or_si256(codes, _mm256_sll_epi32(field, w.left[c]));
  }
  return codes;
}

// Adds 1 at each of the four 16-bit codes in `codes` to the four tables.
inline void CountFour(std::uint64_t codes, std::uint32_t* t0, std::uint32_t* t1, std::uint32_t* t2,
                      std::uint32_t* t3) {
  ++t0[codes & 0xFFFF];
  ++t1[codes >> 16 & 0xFFFF];
  ++t2[codes >> 32 & 0xFFFF];
  ++t3[codes >> 48];
}

// Sixteen pixels at a time: their codes are worked out in two vectors,
// packed to 16 bits (codes fit, so nothing saturates; the pack mixes the
// order, which a count does not mind) and taken four at a time into a
// general register, so that no code goes through memory before its count.
__attribute__((target("avx2"))) void CountMaskedCodes32Wide(const std::uint8_t* pixels, std::uint64_t count,
                                                             const MaskedCodeLayout& layout,
                                                             std::uint32_t* const tables[4]) {
  const WideLayout wide = MakeWideLayout(layout);
  std::uint32_t* t0 = tables[0];
  std::uint32_t* t1 = tables[1];
  std::uint32_t* t2 = tables[2];
  std::uint32_t* t3 = tables[3];
  std::uint64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* p = pixels + 4 * i;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i packed = _mm256_packus_epi32(WideCodes(a, wide), WideCodes(b, wide));
    const __m128i low = _mm256_castsi256_si128(packed);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    CountFour(static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)), t0, t1, t2, t3);
    CountFour(static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)), t0, t1, t2, t3);
    CountFour(static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)), t0, t1, t2, t3);
    CountFour(static_cast<std::uint64_t>(_mm_extract_epi64(high, 1)), t0, t1, t2, t3);
  }
  CountMaskedCodes32Portable(pixels + 4 * i, count - i, layout, tables);
}

// Chosen once, by what the processor can do.
const bool kHasWideVectors = __builtin_cpu_supports("avx2");

#endif

}  // namespace

MaskedCodeLayout MakeMaskedCodeLayout(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return {MakeCodeField(red, 5, 11), MakeCodeField(green, 6, 5), MakeCodeField(blue, 5, 0)};
}

void CountMaskedCodes32Portable(const std::uint8_t* pixels, std::uint64_t count, const MaskedCodeLayout& layout,
                                std::uint32_t* const tables[4]) {
  // A chunk of codes at a time, worked out in a loop the compiler
  // vectorises, then counted.
  constexpr std::uint64_t kChunk = 1024;
  std::uint32_t codes[kChunk];
  for (std::uint64_t first = 0; first < count; first += kChunk) {
    const std::uint64_t n = std::min(kChunk, count - first);
    const std::uint8_t* p = pixels + 4 * first;
    for (std::uint64_t k = 0; k < n; ++k) codes[k] = MaskedCode(GetU32(p + 4 * k), layout);
    CountCodesInTurns(n, [&](std::uint64_t k) { return codes[k]; }, tables);
  }
}

void CountMaskedCodes32(const std::uint8_t* pixels, std::uint64_t count, const MaskedCodeLayout& layout,
                        std::uint32_t* const tables[4]) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasWideVectors) {
    CountMaskedCodes32Wide(pixels, count, layout, tables);
    return;
  }
#endif
  CountMaskedCodes32Portable(pixels, count, layout, tables);
}

}  // namespace malvedon
