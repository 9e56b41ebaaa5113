// Speed of the box filter and the difference image on a 3840 × 2160 image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bitmap/DibBlock.h"
#include "compare/BoxFilter.h"
#include "compare/DiffImages.h"
#include "bitmap/CreateBlankDib.h"

namespace malvedon {
namespace {

// An image as the comparison takes it: a block, or none.
using Image = std::optional<DibBlock>;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// A 24-bit block with a picture-like pattern; `seed` varies it a little.
DibBlock MakeImage(int width, int height, std::uint32_t seed) {
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(24, width));
  DibBlock block = *CreateBlankDib(width, height);
  // Unsigned arithmetic wraps, so a seed gives the same grain on every run and timings compare
  // equal input.
  std::uint32_t noise = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = block.bytes.data() + kInfoHeaderBytes + stride * static_cast<std::uint64_t>(y);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // The top four bits give a grain of 0 to 15; the low bits of such a generator repeat after
      // short periods.
      const int grain = static_cast<int>(noise >> 28);
      // Sums past 255 wrap instead of clamping: 254 + 15 = 269 is stored as 13.
      row[3 * x] = static_cast<std::uint8_t>((x * 255 / width + grain) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / height + grain) & 0xFF);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x ^ y) + grain) & 0xFF);
    }
  }
  return block;
}

void BM_BoxFilter(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const DibBlock original = MakeImage(kWidth, kHeight, 1);
  Image slot;
  slot = original;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass filters the same unfiltered pixels. Copying into the slot's existing buffer avoids
    // an allocation, but needs the slot to still hold a block of the original's size.
    std::memcpy(slot->bytes.data(), original.bytes.data(), original.bytes.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(BoxFilterImage(slot, width));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  // Counts the whole block, header included, once per iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.bytes.size()));
}
BENCHMARK(BM_BoxFilter)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);

// Both images share the gradients and differ only in grain, since only their seeds differ.
void BM_DiffImages(benchmark::State& state) {
  Image first;
  first = MakeImage(kWidth, kHeight, 1);
  const DibBlock original = MakeImage(kWidth, kHeight, 2);
  Image second;
  second = original;
  for (auto _ : state) {
    state.PauseTiming();
    // Only the second image is restored, because the difference is written over it; the first
    // serves every iteration as it is.
    std::memcpy(second->bytes.data(), original.bytes.data(), original.bytes.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(DiffImages(first, second));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.bytes.size()));
}
BENCHMARK(BM_DiffImages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace malvedon

// The library's stock main is enough here, so these timings run with the allocator's default
// settings, unlike the conversion benchmark.
BENCHMARK_MAIN();
