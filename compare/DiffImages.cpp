#include "compare/DiffImages.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "bitmap/Status.h"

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

}  // namespace

int DiffImages(const std::optional<DibBlock>& first, std::optional<DibBlock>& second) {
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

  const std::int64_t width = a.width;
  const std::uint64_t stride = a.stride;
  const auto rows = static_cast<std::uint64_t>(a.height);
  const std::uint8_t* pa = first->bytes.data() + a.offset;
  std::uint8_t* pb = second->bytes.data() + b.offset;
  const std::uint64_t rowBytes = 3 * static_cast<std::uint64_t>(width);
  DiffRange range;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::uint8_t* ra = pa + row * stride;
    std::uint8_t* rb = pb + row * stride;
    for (std::uint64_t at = 0; at < rowBytes; at += kChunkBytes) {
      const std::uint64_t bytes = std::min<std::uint64_t>(kChunkBytes, rowBytes - at);
      DiffChunk(ra + at, rb + at, static_cast<std::size_t>(bytes), range);
    }
  }
  return range.largest - range.smallest;
}

}  // namespace malvedon
