#include "platform/screen/PixelSqueeze.h"

#include <array>
#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_SHUFFLES 1
#include <immintrin.h>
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

#if defined(__x86_64__)
// Where each byte of the three 64-byte vectors of sixty-four squeezed
// pixels comes from: byte i of vector k is byte c of pixel p, where
// 64 k + i = 3 p + c, which is input byte 4 p + c. Vector k takes it from
// the 128 input bytes from 64 k on.
using SqueezeSources = std::array<std::array<std::uint8_t, 64>, 3>;

constexpr SqueezeSources MakeSqueezeSources() {
  SqueezeSources s{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t at = 64 * k + i;
      s[k][i] = static_cast<std::uint8_t>(4 * (at / 3) + at % 3 - 64 * k);
    }
  }
  return s;
}

constexpr SqueezeSources kSqueezeSources = MakeSqueezeSources();

// Sixty-four pixels at a time: three byte permutes, each over two of the
// four 64-byte input vectors. The pixels left over go sixteen at a time.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Squeeze32To24Permuted(const std::uint8_t* in,
                                                                               std::int64_t count,
                                                                               std::uint8_t* out) {
  __m512i sources[3];
  for (std::size_t k = 0; k < 3; ++k) sources[k] = _mm512_loadu_si512(kSqueezeSources[k].data());
  std::int64_t x = 0;
  for (; x + 64 <= count; x += 64) {
    const std::uint8_t* p = in + 4 * x;
    __m512i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm512_loadu_si512(p + 64 * k);
    std::uint8_t* o = out + 3 * x;
    for (int k = 0; k < 3; ++k) _mm512_storeu_si512(o + 64 * k, _mm512_permutex2var_epi8(v[k], sources[k], v[k + 1]));
  }
  Squeeze32To24Shuffled(in + 4 * x, count - x, out + 3 * x);
}

const bool kHasPermutes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
#endif

// Chosen once, by what the processor can do.
const bool kHasShuffles = __builtin_cpu_supports("ssse3");

}  // namespace
#endif

void Squeeze32To24(const std::uint8_t* in, std::int64_t count, std::uint8_t* out) {
#if defined(MALVEDON_SHUFFLES) && defined(__x86_64__)
  if (kHasPermutes) {
    Squeeze32To24Permuted(in, count, out);
    return;
  }
#endif
#if defined(MALVEDON_SHUFFLES)
  if (kHasShuffles) {
    Squeeze32To24Shuffled(in, count, out);
    return;
  }
#endif
  Squeeze32To24Portable(in, count, out);
}

}  // namespace malvedon
