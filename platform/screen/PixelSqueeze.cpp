#include "platform/screen/PixelSqueeze.h"

#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_SHUFFLES 1
#include <tmmintrin.h>
#endif

namespace malvedon {

void Squeeze32To24Portable(const std::uint8_t* in, std::int64_t count, std::uint8_t* out) {
  std::int64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two pixels at a time: eight bytes in, six out, stored as eight bytes
    // whose last two the next pair overwrites. The last pixels go one by
    // one, so nothing is written past the row.
    for (; x + 3 <= count; x += 2) {
      std::uint64_t v;
      std::memcpy(&v, in + 4 * x, 8);
      v = (v & 0xFFFFFFu) | ((v >> 8) & 0xFFFFFF000000u);
      std::memcpy(out + 3 * x, &v, 8);
    }
  }
  for (; x < count; ++x) {
    out[3 * x] = in[4 * x];
    out[3 * x + 1] = in[4 * x + 1];
    out[3 * x + 2] = in[4 * x + 2];
  }
}

#if defined(MALVEDON_SHUFFLES)
namespace {

// Sixteen pixels at a time: each 16 bytes in lose every fourth byte to a
// shuffle, and the four 12-byte results are joined into three 16-byte
// stores. The pixels left over go the portable way.
__attribute__((target("ssse3"))) void Squeeze32To24Shuffled(const std::uint8_t* in, std::int64_t count,
                                                             std::uint8_t* out) {
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::int64_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const std::uint8_t* p = in + 4 * x;
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), drop);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), drop);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), drop);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), drop);
    std::uint8_t* o = out + 3 * x;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  Squeeze32To24Portable(in + 4 * x, count - x, out + 3 * x);
}

// Chosen once, by what the processor can do.
const bool kHasShuffles = __builtin_cpu_supports("ssse3");

}  // namespace
#endif

void Squeeze32To24(const std::uint8_t* in, std::int64_t count, std::uint8_t* out) {
#if defined(MALVEDON_SHUFFLES)
  if (kHasShuffles) {
    Squeeze32To24Shuffled(in, count, out);
    return;
  }
#endif
  Squeeze32To24Portable(in, count, out);
}

}  // namespace malvedon
