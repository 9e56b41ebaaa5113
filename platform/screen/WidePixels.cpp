#include "platform/screen/WidePixels.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace malvedon {

#if defined(MALVEDON_WIDE_VECTORS)
namespace {

// The byte shuffles that put sixteen blue, green or red bytes into their
// places among 48 bytes of pixels: kPlaces[channel][part] fills bytes
// 16 × part to 16 × part + 15 from that channel's bytes (-1: from none).
using Places = std::array<std::array<std::array<std::int8_t, 16>, 3>, 3>;

constexpr Places MakePlaces() {
  Places p{};
  for (int channel = 0; channel < 3; ++channel) {
    for (int part = 0; part < 3; ++part) {
      for (int k = 0; k < 16; ++k) {
        const int at = 16 * part + k;
        p[static_cast<std::size_t>(channel)][static_cast<std::size_t>(part)][static_cast<std::size_t>(k)] =
            static_cast<std::int8_t>(at % 3 == channel ? at / 3 : -1);
      }
    }
  }
  return p;
}

constexpr Places kPlaces = MakePlaces();

__attribute__((target("avx2"))) __m256i Widen(__m256i value, int bits) {
  return _mm256_or_si256(_mm256_slli_epi16(value, 8 - bits), _mm256_srli_epi16(value, 2 * bits - 8));
}

// The sixteen 16-bit values of a vector as sixteen bytes.
__attribute__((target("avx2"))) __m128i Bytes(__m256i v) {
  return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Stores three channels of sixteen bytes as the 48 bytes of sixteen pixels.
__attribute__((target("avx2"))) void StorePixels(const __m128i (&channels)[3], const __m128i (&places)[3][3],
                                                 std::uint8_t* out) {
  for (int part = 0; part < 3; ++part) {
    const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(channels[0], places[0][part]),
                                                    _mm_shuffle_epi8(channels[1], places[1][part])),
                                       _mm_shuffle_epi8(channels[2], places[2][part]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), bytes);
  }
}

__attribute__((target("avx2"))) void LoadPlaces(__m128i (&places)[3][3]) {
  for (int channel = 0; channel < 3; ++channel) {
    for (int part = 0; part < 3; ++part) {
      places[channel][part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
          kPlaces[static_cast<std::size_t>(channel)][static_cast<std::size_t>(part)].data()));
    }
  }
}

__attribute__((target("avx2"))) std::int64_t WidenWide(const std::uint8_t* in, std::int64_t count,
                                                        std::uint8_t* out, SixteenBitLayout layout) {
  const bool sixGreen = layout == SixteenBitLayout::k565;
  const __m256i five = _mm256_set1_epi16(0x1F);
  const __m256i greenMask = _mm256_set1_epi16(sixGreen ? 0x3F : 0x1F);
  const int greenBits = sixGreen ? 6 : 5;
  const int redShift = sixGreen ? 11 : 10;
  __m128i places[3][3];
  LoadPlaces(places);
  std::int64_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * x));
    const __m128i channels[3] = {
        Bytes(Widen(_mm256_and_si256(v, five), 5)),
        Bytes(Widen(_mm256_and_si256(_mm256_srli_epi16(v, 5), greenMask), greenBits)),
        Bytes(Widen(_mm256_and_si256(_mm256_srli_epi16(v, redShift), five), 5)),
    };
    StorePixels(channels, places, out + 3 * x);
  }
  return x;
}

// Each channel of the sixteen colours is a table of sixteen bytes that a
// byte shuffle looks the indices up in.
__attribute__((target("avx2"))) std::int64_t WidenIndicesWide(const std::uint8_t* in, std::int64_t count,
                                                               std::uint8_t* out, const std::uint32_t* colors) {
  std::uint8_t tables[3][16];
  for (int i = 0; i < 16; ++i) {
    for (int channel = 0; channel < 3; ++channel)
      tables[channel][i] = static_cast<std::uint8_t>(colors[i] >> (8 * channel));
  }
  __m128i lookups[3];
  for (int channel = 0; channel < 3; ++channel)
    lookups[channel] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[channel]));
  __m128i places[3][3];
  LoadPlaces(places);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  std::int64_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x / 2));
    // The high half of each byte is the first of its two pixels.
    const __m128i indices = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), nibble),
                                              _mm_and_si128(bytes, nibble));
    const __m128i channels[3] = {_mm_shuffle_epi8(lookups[0], indices), _mm_shuffle_epi8(lookups[1], indices),
                                 _mm_shuffle_epi8(lookups[2], indices)};
    StorePixels(channels, places, out + 3 * x);
  }
  return x;
}

// Chosen once, by what the processor can do.
const bool kHasWideVectors = __builtin_cpu_supports("avx2");

}  // namespace
#endif

std::int64_t WidenSixteenBitPixels(const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
                                   SixteenBitLayout layout) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasWideVectors) return WidenWide(in, count, out, layout);
#endif
  (void)in;
  (void)count;
  (void)out;
  (void)layout;
  return 0;
}

std::int64_t WidenFourBitPixels(const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
                                const std::uint32_t* colors) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasWideVectors) return WidenIndicesWide(in, count, out, colors);
#endif
  (void)in;
  (void)count;
  (void)out;
  (void)colors;
  return 0;
}

}  // namespace malvedon
