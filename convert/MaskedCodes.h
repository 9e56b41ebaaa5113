// The 5-6-5 histogram codes of colour-mask pixels, and the counting of
// 32-bit pixels by code, a block of pixels at a time with the processor's
// vector instructions where it has them.
#pragma once

#include <cstdint>

namespace malvedon {

// How one channel of a pixel reaches its field of the code: the pixel's
// bits that land in the field, moved right or left (one of the two is 0).
struct CodeField {
  std::uint32_t bits = 0;
  std::uint32_t right = 0;
  std::uint32_t left = 0;
};

// The three fields of a code: red in bits 15..11, green 10..5, blue 4..0.
struct MaskedCodeLayout {
  CodeField red, green, blue;
};

// The layout for the three colour masks of an image. Each mask is first
// narrowed to its top 8 set bits; a channel's value is then ((pixel AND
// mask) >> the mask's lowest bit) << (8 − the mask's bits), 8 bits wide
// (0 for a zero mask), and its field takes that value's top 5, 6 or 5
// bits. Meant for masks of one run of bits; any mask gives some layout.
MaskedCodeLayout MakeMaskedCodeLayout(std::uint32_t red, std::uint32_t green, std::uint32_t blue);

// The code of pixel value `v` (a 16-bit value widened, or a 32-bit one).
inline std::uint32_t MaskedCode(std::uint32_t v, const MaskedCodeLayout& layout) {
  const auto field = [v](const CodeField& f) { return ((v & f.bits) >> f.right) << f.left; };
  return field(layout.red) | field(layout.green) | field(layout.blue);
}

// Adds 1 for each pixel i of `count` at code(i) to the four tables of
// 65536 counts at `tables` by turns, so that a run of one colour is four
// independent chains of increments, not one.
template <typename CodeOf>
void CountCodesInTurns(std::uint64_t count, CodeOf code, std::uint32_t* const tables[4]) {
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    ++tables[0][code(i)];
    ++tables[1][code(i + 1)];
    ++tables[2][code(i + 2)];
    ++tables[3][code(i + 3)];
  }
  for (; i < count; ++i) ++tables[0][code(i)];
}

// Adds 1 for each of `count` 32-bit little-endian pixels at `pixels` (any
// alignment) to the entry of its code in one of the four tables of 65536
// counts at `tables` (which table takes which pixel is not said: only their
// sum is meant). Uses the processor's 256-bit vectors where it has them.
// The tables must not overlap the pixels, and no entry may pass 2^32 − 1.
void CountMaskedCodes32(const std::uint8_t* pixels, std::uint64_t count, const MaskedCodeLayout& layout,
                        std::uint32_t* const tables[4]);

// The same without vector instructions, on every processor; the sums of the
// tables come out as from CountMaskedCodes32.
void CountMaskedCodes32Portable(const std::uint8_t* pixels, std::uint64_t count, const MaskedCodeLayout& layout,
                                std::uint32_t* const tables[4]);

}  // namespace malvedon
