// Speed of the conversion to 24 bits per pixel of a 3840 × 2160 image in each
// format that needs one. Each iteration converts a fresh copy of the source;
// making the copy is not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bitmap/DibLayout.h"
#include "convert/ConvertDibDepth.h"
#include "platform/memory/MemoryReuse.h"

namespace malvedon {
namespace {

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

// A smooth gradient with some texture, so that run-length runs vary in
// length and the popularity palettes see many colours.
std::uint32_t Color(std::int32_t x, std::int32_t y) {
  // The largest x gives 3839 * 255 / 3840 = 254, so red and green fit a byte without clamping.
  const std::uint32_t r = static_cast<std::uint32_t>((x * 255) / kWidth);
  const std::uint32_t g = static_cast<std::uint32_t>((y * 255) / kHeight);
  // Blue steps through 0, 32, up to 224 in diagonal bands 16 pixels wide, so it repeats every 128
  // pixels.
  const std::uint32_t b = static_cast<std::uint32_t>(((x / 16 + y / 16) % 8) * 32);
  return (r << 16) | (g << 8) | b;
}
// Neighbouring 24-pixel columns differ by one, so each row holds 160 runs of exactly 24 equal
// indices; every 24 rows the pattern shifts by 7.
std::uint8_t Index(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint8_t>((x / 24 + (y / 24) * 7) % 256);
}

// Builds the block in memory order: header, then colour table or masks, then pixels. The positive
// height makes row 0 the bottom one.
DibBlock MakeSource(std::uint16_t bits, std::uint32_t compression) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  std::vector<std::uint8_t> table;
  if (bits == 8) {
    h.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
      // Entries are blue, green, red and a zero byte; red wraps at a byte, so entry 40 gets 280 -
      // 256 = 24.
      table.insert(table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 7), 0});
    }
  }
  // The three masks take the place right after the header and are not counted in biClrUsed.
  if (compression == BI_BITFIELDS) {
    table.resize(12);
    PutU32(&table[0], bits == 16 ? 0xF800 : 0xFF0000);
    PutU32(&table[4], bits == 16 ? 0x07E0 : 0x00FF00);
    PutU32(&table[8], bits == 16 ? 0x001F : 0x0000FF);
  }
  std::vector<std::uint8_t> pixels;
  const std::int64_t stride = DibRowBytes(bits, kWidth);
  if (compression == BI_RLE8) {
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth;) {
        // A run's length is stored in one byte, hence the limit of 255, and it stops at the row's
        // end because each row is encoded on its own.
        std::int32_t n = 1;
        while (x + n < kWidth && n < 255 && Index(x + n, y) == Index(x, y)) ++n;
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(n), Index(x, y)});
        x += n;
      }
      pixels.insert(pixels.end(), {0, 0});
    }
    // The end of bitmap follows the last row's end of line. A row takes 160 * 2 + 2 = 322 bytes
    // instead of 3840.
    pixels.insert(pixels.end(), {0, 1});
  } else {
    pixels.assign(static_cast<std::size_t>(stride * kHeight), 0);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      std::uint8_t* row = &pixels[static_cast<std::size_t>(y * stride)];
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const std::uint32_t c = Color(x, y);
        if (bits == 8) {
          row[x] = Index(x, y);
        } else if (bits == 16) {
          // Keeps the top bits of each channel: 0xF08040 becomes 0xF408 as 5-6-5 and 0x7A08 as
          // 5-5-5.
          const std::uint32_t v = compression == BI_BITFIELDS
                                      ? ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F)
                                      : ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x1F);
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        } else {
          PutU32(&row[4 * x], c);
        }
      }
    }
  }
  // Set only now, because the run-length size is not known until the rows are encoded.
  h.biSizeImage = static_cast<std::uint32_t>(pixels.size());
  DibBlock block;
  block.bytes.assign(kInfoHeaderBytes, 0);
  WriteInfoHeader(block.bytes.data(), h);
  block.bytes.insert(block.bytes.end(), table.begin(), table.end());
  block.bytes.insert(block.bytes.end(), pixels.begin(), pixels.end());
  return block;
}

void BM_ConvertDibDepth(benchmark::State& state) {
  const DibBlock source = MakeSource(static_cast<std::uint16_t>(state.range(0)),
                                     static_cast<std::uint32_t>(state.range(1)));
  for (auto _ : state) {
    // The block is copied anew so that no iteration starts from one an earlier conversion has
    // handled. Both blocks go out of scope with the timer running, so freeing what they hold is
    // counted.
    state.PauseTiming();
    DibBlock copy = source;
    state.ResumeTiming();
    std::optional<DibBlock> result = ConvertDibDepth(copy, 24, BI_RGB);
    if (!result) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(result);
  }
  // An item is a pixel, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertDibDepth)
    ->ArgNames({"bits", "compression"})
    ->Args({8, BI_RGB})
    ->Args({8, BI_RLE8})
    ->Args({16, BI_RGB})
    ->Args({16, BI_BITFIELDS})
    ->Args({32, BI_RGB})
    ->Args({32, BI_BITFIELDS})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace malvedon

// Google Benchmark's own main, after the memory setting the tool makes at its
// start, so that conversions are timed as the tool runs them.
int main(int argc, char** argv) {
  // Comes first so that the setting is in place before any benchmark allocates its images.
  malvedon::KeepFreedMemoryForReuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
