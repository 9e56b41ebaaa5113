#include "platform/screen/WidePixels.h"

#include <array>
#include <cstring>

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

// Where each of the 192 bytes of sixty-four pixels comes from, for the
// three 64-byte vectors k they are stored as: byte i of vector k is pixel
// p = (64 k + i) / 3, channel (64 k + i) % 3. fromBlueGreen[k] picks blue
// bytes from the first table (p) and green ones from the second (64 + p);
// fromRed[k] picks red bytes (p), at the bytes redBytes[k] marks.
struct ByteSources {
  std::array<std::array<std::uint8_t, 64>, 3> fromBlueGreen{};
  std::array<std::array<std::uint8_t, 64>, 3> fromRed{};
  std::array<std::uint64_t, 3> redBytes{};
};

constexpr ByteSources MakeByteSources() {
  ByteSources s{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t at = 64 * k + i;
      const auto pixel = static_cast<std::uint8_t>(at / 3);
      switch (at % 3) {
        case 0:
          s.fromBlueGreen[k][i] = pixel;
          break;
        case 1:
          s.fromBlueGreen[k][i] = static_cast<std::uint8_t>(64 + pixel);
          break;
        default:
          s.fromRed[k][i] = pixel;
          s.redBytes[k] |= std::uint64_t{1} << i;
          break;
      }
    }
  }
  return s;
}

constexpr ByteSources kByteSources = MakeByteSources();

// kByteSources in registers, and the 192 bytes of sixty-four pixels stored
// from their blue, green and red bytes with them.
struct PixelPlaces {
  __m512i fromBlueGreen[3];
  __m512i fromRed[3];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline PixelPlaces LoadPixelPlaces() {
  PixelPlaces places;
  for (std::size_t k = 0; k < 3; ++k) {
    places.fromBlueGreen[k] = _mm512_loadu_si512(kByteSources.fromBlueGreen[k].data());
    places.fromRed[k] = _mm512_loadu_si512(kByteSources.fromRed[k].data());
  }
  return places;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void StoreSixtyFourPixels(
    const PixelPlaces& places, __m512i blue, __m512i green, __m512i red, std::uint8_t* out) {
  for (std::size_t k = 0; k < 3; ++k) {
    const __m512i blueGreen = _mm512_permutex2var_epi8(blue, places.fromBlueGreen[k], green);
    const __m512i pixels =
        _mm512_mask_permutexvar_epi8(blueGreen, kByteSources.redBytes[k], places.fromRed[k], red);
    _mm512_storeu_si512(out + 64 * k, pixels);
  }
}

// One channel of sixty-four indices: the low seven bits pick among two
// halves of 128 table bytes, the top bit which half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i LookUp(__m512i indices,
                                                                          const __m512i (&quarters)[4]) {
  const __m512i low = _mm512_permutex2var_epi8(quarters[0], indices, quarters[1]);
  const __m512i high = _mm512_permutex2var_epi8(quarters[2], indices, quarters[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(indices), low, high);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int64_t WidenBytesWide(
    const std::uint8_t* in, std::int64_t count, std::uint8_t* out,
    const std::array<std::array<std::uint8_t, 256>, 3>& channels) {
  if (count < 64) return 0;
  __m512i tables[3][4];
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t q = 0; q < 4; ++q) tables[c][q] = _mm512_loadu_si512(channels[c].data() + 64 * q);
  }
  const PixelPlaces places = LoadPixelPlaces();
  std::int64_t x = 0;
  for (; x + 64 <= count; x += 64) {
    const __m512i indices = _mm512_loadu_si512(in + x);
    const __m512i blue = LookUp(indices, tables[0]);
    const __m512i green = LookUp(indices, tables[1]);
    const __m512i red = LookUp(indices, tables[2]);
    StoreSixtyFourPixels(places, blue, green, red, out + 3 * x);
  }
  return x;
}

// Where each of the 96 bytes of thirty-two 16-bit pixels comes from, for the
// 64-byte vector k (k = 1: the first 32 bytes) they are stored as: the blue
// and green bytes of pixel p are bytes 2p and 2p + 1 of the first vector,
// the red one byte 2p of the second (64 + 2p).
using PairSources = std::array<std::array<std::uint8_t, 64>, 2>;

constexpr PairSources MakePairSources() {
  PairSources s{};
  for (std::size_t k = 0; k < 2; ++k) {
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t at = 64 * k + i;
      const std::size_t pixel = (at / 3) % 32;  // bytes past the 96 are not stored
      const std::size_t channel = at % 3;
      s[k][i] = static_cast<std::uint8_t>(channel == 2 ? 64 + 2 * pixel : 2 * pixel + channel);
    }
  }
  return s;
}

constexpr PairSources kPairSources = MakePairSources();

__attribute__((target("avx512f,avx512bw"))) inline __m512i Widen512(__m512i value, int bits) {
  return _mm512_or_si512(_mm512_sll_epi16(value, _mm_cvtsi32_si128(8 - bits)),
                         _mm512_srl_epi16(value, _mm_cvtsi32_si128(2 * bits - 8)));
}

// WidenWide thirty-two pixels at a time: each 16-bit lane holds a pixel's
// blue byte and green byte, or its red byte, and two byte permutes put them
// in their places.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int64_t WidenWide512(const std::uint8_t* in,
                                                                              std::int64_t count,
                                                                              std::uint8_t* out,
                                                                              SixteenBitLayout layout) {
  const bool sixGreen = layout == SixteenBitLayout::k565;
  const __m512i five = _mm512_set1_epi16(0x1F);
  const __m512i greenMask = _mm512_set1_epi16(sixGreen ? 0x3F : 0x1F);
  const int greenBits = sixGreen ? 6 : 5;
  const int redShift = sixGreen ? 11 : 10;
  const __m512i first = _mm512_loadu_si512(kPairSources[0].data());
  const __m512i second = _mm512_loadu_si512(kPairSources[1].data());
  std::int64_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m512i v = _mm512_loadu_si512(in + 2 * x);
    const __m512i blue = Widen512(_mm512_and_si512(v, five), 5);
    const __m512i green = Widen512(_mm512_and_si512(_mm512_srli_epi16(v, 5), greenMask), greenBits);
    const __m512i red = Widen512(_mm512_and_si512(_mm512_srl_epi16(v, _mm_cvtsi32_si128(redShift)), five), 5);
    const __m512i blueGreen = _mm512_or_si512(blue, _mm512_slli_epi16(green, 8));
    _mm512_storeu_si512(out + 3 * x, _mm512_permutex2var_epi8(blueGreen, first, red));
    _mm512_mask_storeu_epi8(out + 3 * x + 64, 0xFFFFFFFFu, _mm512_permutex2var_epi8(blueGreen, second, red));
  }
  return x;
}

// Each byte's index i / 2 for the byte i of a row of nibbles spread to one
// a byte.
constexpr std::array<std::uint8_t, 64> MakeHalves() {
  std::array<std::uint8_t, 64> s{};
  for (std::size_t i = 0; i < 64; ++i) s[i] = static_cast<std::uint8_t>(i / 2);
  return s;
}

constexpr std::array<std::uint8_t, 64> kHalves = MakeHalves();

// Sixty-four 4-bit pixels from each 32 bytes: their nibbles spread to a byte
// each (the high half first), looked up in each channel's sixteen bytes and
// put in their places as WidenBytesWide does.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int64_t WidenNibblesWide(const std::uint8_t* in,
                                                                                  std::int64_t count,
                                                                                  std::uint8_t* out,
                                                                                  const std::uint32_t* colors) {
  if (count < 64) return 0;
  __m512i tables[3];
  for (std::size_t c = 0; c < 3; ++c) {
    std::array<std::uint8_t, 64> table{};
    for (std::size_t i = 0; i < 16; ++i) table[i] = static_cast<std::uint8_t>(colors[i] >> (8 * c));
    tables[c] = _mm512_loadu_si512(table.data());
  }
  const PixelPlaces places = LoadPixelPlaces();
  const __m512i halves = _mm512_loadu_si512(kHalves.data());
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  std::int64_t x = 0;
  for (; x + 64 <= count; x += 64) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(0xFFFFFFFFu, in + x / 2);
    const __m512i spread = _mm512_permutex2var_epi8(bytes, halves, bytes);
    // Even bytes take the high nibble (the first pixel), odd bytes the low.
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(spread, 4), nibble);
    const __m512i indices = _mm512_mask_blend_epi8(0xAAAAAAAAAAAAAAAAu, high, _mm512_and_si512(spread, nibble));
    const __m512i blue = _mm512_permutex2var_epi8(tables[0], indices, tables[0]);
    const __m512i green = _mm512_permutex2var_epi8(tables[1], indices, tables[1]);
    const __m512i red = _mm512_permutex2var_epi8(tables[2], indices, tables[2]);
    StoreSixtyFourPixels(places, blue, green, red, out + 3 * x);
  }
  return x;
}

// Where each of the 192 bytes of sixty-four 1-bit pixels comes from: byte i
// of vector k is a byte of pixel p = (64 k + i) / 3, whose bit is bit
// 7 - p % 8 of byte p / 8, which a byte-per-bit expansion puts at byte
// 8 (p / 8) + 7 - p % 8.
constexpr std::array<std::array<std::uint8_t, 64>, 3> MakeBitSources() {
  std::array<std::array<std::uint8_t, 64>, 3> s{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t pixel = (64 * k + i) / 3;
      s[k][i] = static_cast<std::uint8_t>(8 * (pixel / 8) + 7 - pixel % 8);
    }
  }
  return s;
}

constexpr std::array<std::array<std::uint8_t, 64>, 3> kBitSources = MakeBitSources();

// Sixty-four pixels from each eight bytes: each bit becomes a byte of all
// ones or zeros, a permute puts those in the places of the pixels' bytes,
// and they choose between the bytes of the two colours.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int64_t WidenBitsWide(const std::uint8_t* in,
                                                                               std::int64_t count,
                                                                               std::uint8_t* out,
                                                                               const std::uint32_t* colors) {
  if (count < 64) return 0;
  __m512i sources[3];
  __m512i zeros[3];
  __m512i ones[3];
  for (std::size_t k = 0; k < 3; ++k) {
    sources[k] = _mm512_loadu_si512(kBitSources[k].data());
    std::array<std::uint8_t, 64> zero{};
    std::array<std::uint8_t, 64> one{};
    for (std::size_t i = 0; i < 64; ++i) {
      const unsigned shift = 8 * static_cast<unsigned>((64 * k + i) % 3);
      zero[i] = static_cast<std::uint8_t>(colors[0] >> shift);
      one[i] = static_cast<std::uint8_t>(colors[1] >> shift);
    }
    zeros[k] = _mm512_loadu_si512(zero.data());
    ones[k] = _mm512_loadu_si512(one.data());
  }
  std::int64_t x = 0;
  for (; x + 64 <= count; x += 64) {
    std::uint64_t bits;
    std::memcpy(&bits, in + x / 8, 8);
    const __m512i set = _mm512_movm_epi8(bits);
    for (std::size_t k = 0; k < 3; ++k) {
      const __m512i chosen = _mm512_permutex2var_epi8(set, sources[k], set);
      // Bits of `ones` where chosen is set, of `zeros` elsewhere.
      _mm512_storeu_si512(out + 3 * x + 64 * static_cast<std::int64_t>(k),
                          _mm512_ternarylogic_epi32(chosen, ones[k], zeros[k], 0xCA));
    }
  }
  return x;
}

// Chosen once, by what the processor can do.
const bool kHasWideVectors = __builtin_cpu_supports("avx2");
const bool kHasByteLookUps = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");

}  // namespace
#endif

// Without wide vectors (MALVEDON_WIDE_VECTORS) these do nothing and leave
// every pixel to their callers.
std::int64_t WidenSixteenBitPixels([[maybe_unused]] const std::uint8_t* in, [[maybe_unused]] std::int64_t count,
                                   [[maybe_unused]] std::uint8_t* out, [[maybe_unused]] SixteenBitLayout layout) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasByteLookUps) {
    const std::int64_t x = WidenWide512(in, count, out, layout);
    return x + WidenWide(in + 2 * x, count - x, out + 3 * x, layout);
  }
  if (kHasWideVectors) return WidenWide(in, count, out, layout);
#endif
  return 0;
}

std::int64_t WidenFourBitPixels([[maybe_unused]] const std::uint8_t* in, [[maybe_unused]] std::int64_t count,
                                [[maybe_unused]] std::uint8_t* out, [[maybe_unused]] const std::uint32_t* colors) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasByteLookUps) {
    const std::int64_t x = WidenNibblesWide(in, count, out, colors);
    return x + WidenIndicesWide(in + x / 2, count - x, out + 3 * x, colors);
  }
  if (kHasWideVectors) return WidenIndicesWide(in, count, out, colors);
#endif
  return 0;
}

std::int64_t WidenOneBitPixels([[maybe_unused]] const std::uint8_t* in, [[maybe_unused]] std::int64_t count,
                               [[maybe_unused]] std::uint8_t* out, [[maybe_unused]] const std::uint32_t* colors) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasByteLookUps) return WidenBitsWide(in, count, out, colors);
#endif
  return 0;
}

std::int64_t WidenEightBitPixels([[maybe_unused]] const std::uint8_t* in, [[maybe_unused]] std::int64_t count,
                                 [[maybe_unused]] std::uint8_t* out,
                                 [[maybe_unused]] const std::array<std::array<std::uint8_t, 256>, 3>& channels) {
#if defined(MALVEDON_WIDE_VECTORS)
  if (kHasByteLookUps) return WidenBytesWide(in, count, out, channels);
#endif
  return 0;
}

}  // namespace malvedon
