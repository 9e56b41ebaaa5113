#include "convert/MaskedCodes.h"

#include <algorithm>

#include "convert/ColorMasks.h"
#include "platform/DibWire.h"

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

// One field of eight pixels' codes.
__attribute__((target("avx2"))) inline __m256i WideField(__m256i v, __m256i bits, __m128i right, __m128i left) {
  return _mm256_sll_epi32(_mm256_srl_epi32(_mm256_and_si256(v, bits), right), left);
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
  const __m256i redBits = _mm256_set1_epi32(static_cast<int>(layout.red.bits));
  const __m256i greenBits = _mm256_set1_epi32(static_cast<int>(layout.green.bits));
  const __m256i blueBits = _mm256_set1_epi32(static_cast<int>(layout.blue.bits));
  const __m128i redRight = _mm_cvtsi32_si128(static_cast<int>(layout.red.right));
  const __m128i redLeft = _mm_cvtsi32_si128(static_cast<int>(layout.red.left));
  const __m128i greenRight = _mm_cvtsi32_si128(static_cast<int>(layout.green.right));
  const __m128i greenLeft = _mm_cvtsi32_si128(static_cast<int>(layout.green.left));
  const __m128i blueRight = _mm_cvtsi32_si128(static_cast<int>(layout.blue.right));
  const __m128i blueLeft = _mm_cvtsi32_si128(static_cast<int>(layout.blue.left));
  std::uint32_t* t0 = tables[0];
  std::uint32_t* t1 = tables[1];
  std::uint32_t* t2 = tables[2];
  std::uint32_t* t3 = tables[3];
  std::uint64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* p = pixels + 4 * i;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i codesA = _mm256_or_si256(_mm256_or_si256(WideField(a, redBits, redRight, redLeft),
                                                            WideField(a, greenBits, greenRight, greenLeft)),
                                           WideField(a, blueBits, blueRight, blueLeft));
    const __m256i codesB = _mm256_or_si256(_mm256_or_si256(WideField(b, redBits, redRight, redLeft),
                                                            WideField(b, greenBits, greenRight, greenLeft)),
                                           WideField(b, blueBits, blueRight, blueLeft));
    const __m256i packed = _mm256_packus_epi32(codesA, codesB);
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
