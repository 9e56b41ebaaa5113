// Where decoded pixels may be written on a device surface: runs cut to it,
// and blocks written whole only where they lie inside its store.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/screen/DeviceSurface.h"

namespace malvedon {
namespace {

// A surface of 4 x 2 pixels, rows of 12 bytes plus 4 of padding.
constexpr std::int64_t kWidth = 4, kHeight = 2, kStride = 16;

TEST(DeviceSurface, RunsAreCutToTheSurface) {
  std::vector<std::uint8_t> store(kStride * kHeight);
  const DeviceSurface s{store.data(), kWidth, kHeight, kStride};
  struct Case {
    std::int64_t x, y, count;
    std::int64_t skipped, written, offset;  // offset of the first pixel written
  };
  for (const Case c : {Case{0, 0, 4, 0, 4, 0}, Case{1, 1, 2, 0, 2, 19}, Case{2, 0, 9, 0, 2, 6},
                       Case{-3, 0, 5, 3, 2, 0}, Case{-5, 1, 5, 0, 0, 0}, Case{4, 0, 1, 0, 0, 0},
                       Case{0, 2, 3, 0, 0, 0}, Case{0, -1, 3, 0, 0, 0}, Case{0, 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "run of " << c.count << " at (" << c.x << ", " << c.y << ")");
    const ClippedRun run = ClipRun(s, c.x, c.y, c.count);
    EXPECT_EQ(run.count, c.written);
    if (c.written > 0) {
      EXPECT_EQ(run.skipped, c.skipped);
      EXPECT_EQ(run.start - store.data(), c.offset);
    }
  }
}

TEST(DeviceSurface, BlocksAreWrittenWholeOnlyInsideTheStore) {
  std::vector<std::uint8_t> store(kStride * kHeight);
  const DeviceSurface s{store.data(), kWidth, kHeight, kStride};
  struct Case {
    std::int64_t x, y, count, blockBytes, offset;  // -1: not as a block
  };
  for (const Case c : {Case{0, 0, 4, 16, 0}, Case{0, 0, 4, 32, 0}, Case{1, 1, 3, 13, 19}, Case{1, 1, 3, 14, -1},
                       Case{3, 1, 1, 5, 25}, Case{3, 1, 1, 8, -1}, Case{2, 0, 3, 9, -1}, Case{-1, 0, 2, 6, -1},
                       Case{0, 2, 1, 3, -1}, Case{0, -1, 1, 3, -1}, Case{0, 0, 0, 3, -1}}) {
    EXPECT_EQ(BlockForRun(s, c.x, c.y, c.count, c.blockBytes), c.offset)
        << "run of " << c.count << " at (" << c.x << ", " << c.y << "), block of " << c.blockBytes;
  }
}

TEST(DeviceSurface, RunsWriteTheirPixelsAndNothingElse) {
  // Runs of every length to past several 16-pixel blocks, from several
  // columns and cut by either edge, on one row of a surface between other
  // rows; every byte the run does not cover must stay as it was.
  constexpr std::int64_t kWide = 80, kRows = 3, kRowBytes = 3 * kWide + 3;
  const std::uint32_t color = 0x00A1B2C3;
  for (const bool fill : {true, false}) {
    for (std::int64_t count = 0; count <= 70; ++count) {
      for (const std::int64_t x : {-5, 0, 1, 7, 40}) {
        SCOPED_TRACE(testing::Message() << (fill ? "fill" : "put") << " of " << count << " from column " << x);
        std::vector<std::uint8_t> store(kRowBytes * kRows, 0xEE);
        const DeviceSurface s{store.data(), kWide, kRows, kRowBytes};
        if (fill) {
          FillPixelRun(s, x, 1, count, color);
        } else {
          PutPixelRun(s, x, 1, count, [&](std::int64_t k) { return color + static_cast<std::uint32_t>(k); });
        }
        std::vector<std::uint8_t> expected(store.size(), 0xEE);
        for (std::int64_t k = 0; k < count; ++k) {
          const std::int64_t column = x + k;
          if (column < 0 || column >= kWide) continue;
          const std::uint32_t c = fill ? color : color + static_cast<std::uint32_t>(k);
          std::uint8_t* p = expected.data() + kRowBytes + 3 * column;
          p[0] = static_cast<std::uint8_t>(c);
          p[1] = static_cast<std::uint8_t>(c >> 8);
          p[2] = static_cast<std::uint8_t>(c >> 16);
        }
        ASSERT_EQ(store, expected);
      }
    }
  }
}

}  // namespace
}  // namespace malvedon
