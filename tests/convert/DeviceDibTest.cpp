// Images are converted a strip of rows at a time; whatever the strips, every
// kind of image must come out as the whole image converted at once does.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "TestFiles.h"
#include "StripsAgainstWhole.h"
#include "bitmap/MemoryBlock.h"
#include "convert/ConvertDibDepth.h"

namespace malvedon {
namespace {

using test::Bytes;

// The strips test::ExpectStripsAsWhole holds against the whole image.
void ExpectStripsAsWhole(const test::BmpFields& f, const std::string& what) {
  test::ExpectStripsAsWhole(DibBlock{test::MakePackedDib(f)}, what);
}

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The fields of an image of `bitCount` bits and `compression`, `width` x
// `height`, with random pixels, table and masks.
test::BmpFields RandomImage(std::mt19937& random, std::uint16_t bitCount, std::uint32_t compression, int width,
                            int height) {
  test::BmpFields f;
  f.width = width;
  f.height = height;
  f.bitCount = bitCount;
  f.compression = compression;
  if (bitCount <= 8) {
    // Now and then fewer entries than indices: those past the table are black.
    const std::uint32_t full = 1u << bitCount;
    f.clrUsed = random() % 4 == 0 ? 1 + static_cast<std::uint32_t>(random() % full) : full;
    f.table = RandomBytes(random, 4 * f.clrUsed);
  }
  if (compression == BI_BITFIELDS) {
    const std::uint32_t wide[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};
    const std::uint32_t narrow[3] = {0xF800, 0x07E0, 0x001F};
    const std::uint32_t* m = bitCount == 32 ? wide : narrow;
    f.masks = Bytes(12);
    for (int i = 0; i < 3; ++i) PutU32(&f.masks[static_cast<std::size_t>(4 * i)], m[i]);
  }
  if (IsRunLengthCompression(compression)) {
    f.pixels = test::RandomRunLengthStream(random, compression == BI_RLE4, width, height);
  } else {
    f.pixels = RandomBytes(random, static_cast<std::size_t>(DibRowBytes(bitCount, width) * height));
  }
  return f;
}

struct Kind {
  std::uint16_t bitCount;
  std::uint32_t compression;
};
constexpr Kind kKinds[] = {{1, BI_RGB},  {4, BI_RGB},  {8, BI_RGB},        {4, BI_RLE4},       {8, BI_RLE8},
                           {16, BI_RGB}, {32, BI_RGB}, {16, BI_BITFIELDS}, {32, BI_BITFIELDS}};

TEST(DeviceDib, EveryKindInStripsOfOneToThreeRowsComesOutAsWhole) {
  std::mt19937 random(20261225);
  for (const Kind kind : kKinds) {
    for (const int width : {1, 2, 3, 5, 17, 40}) {
      for (const int height : {1, 2, 4, 7, 12}) {
        for (int round = 0; round < 3; ++round) {
          ExpectStripsAsWhole(RandomImage(random, kind.bitCount, kind.compression, width, height),
                              testing::PrintToString(kind.bitCount) + " bits, compression " +
                                  testing::PrintToString(kind.compression) + ", " + std::to_string(width) + " x " +
                                  std::to_string(height) + ", round " + std::to_string(round));
        }
      }
    }
  }
}

TEST(DeviceDib, StoredRunsOfEveryLengthAtStripEdgesComeOutAsWhole) {
  // A stored run of every length on rows that end strips, the rows ended by
  // an end of line, a delta straight up, or an end of line and a delta of
  // two rows straight up from the row's start (from row 3 to row 5: it
  // enters the strip of rows 4 and 5 on its second row). After a BI_RLE8 run of 255 pixels its bytes are
  // read again as commands, which here take the position into the next
  // strip while the run's bytes go on.
  std::mt19937 random(255);
  for (const bool nibbles : {false, true}) {
    for (unsigned n = 3; n <= 255; ++n) {
      test::BmpFields f = RandomImage(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 300, 8);
      const std::uint32_t bytes = nibbles ? (n + 1) / 2 : n;
      const auto storedRun = [&](bool commandsInside) {
        f.pixels.insert(f.pixels.end(), {0, static_cast<std::uint8_t>(n)});
        Bytes data = RandomBytes(random, bytes + (bytes & 1));
        // Read again as commands, these are a run and an end of line.
        if (commandsInside && data.size() >= 4) std::copy_n(Bytes{2, 0x33, 0, 0}.begin(), 4, data.begin());
        f.pixels.insert(f.pixels.end(), data.begin(), data.end());
      };
      Bytes& s = f.pixels;
      s.clear();
      storedRun(false);
      s.insert(s.end(), {0, 0});  // row 0 ends
      s.insert(s.end(), {3, 0x5A});
      storedRun(true);
      s.insert(s.end(), {0, 0});  // row 1 ends (row 2, after 255 pixels of RLE8)
      storedRun(false);
      s.insert(s.end(), {0, 0, 0, 2, 0, 2});  // to the start of the next row, then two rows up
      storedRun(true);
      s.insert(s.end(), {0, 2, 0, 1});  // one row up
      storedRun(false);
      s.insert(s.end(), {0, 0, 0, 1});
      ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", stored runs of " + std::to_string(n));
    }
  }
}

TEST(DeviceDib, RunLengthStreamsCutAtEveryByteComeOutAsWhole) {
  std::mt19937 random(7);
  for (const bool nibbles : {false, true}) {
    for (int round = 0; round < 6; ++round) {
      const test::BmpFields full = RandomImage(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 9, 5);
      for (std::size_t size = 0; size <= full.pixels.size(); ++size) {
        test::BmpFields f = full;
        f.pixels.resize(size);
        ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", round " + std::to_string(round) +
                                   ", cut at " + std::to_string(size));
      }
    }
  }
}

TEST(DeviceDib, ALargeRunLengthImageConvertsAlikeAfterADirtyBlockIsGivenBack) {
  // The target block of a large image is large enough to be the block kept
  // from before; whatever that block held, the image comes out the same.
  std::mt19937 random(1001);
  const test::BmpFields f = RandomImage(random, 8, BI_RLE8, 1001, 2500);
  const DibBlock block{test::MakePackedDib(f)};
  DibBlock first = block;
  const std::optional<DibBlock> clean = ConvertDibDepth(first, 24, BI_RGB);
  ASSERT_TRUE(clean);
  {
    ByteBuffer dirty;
    ASSERT_TRUE(AllocateZeroedBlock(dirty, clean->bytes.size()));
    std::fill(dirty.begin(), dirty.end(), std::uint8_t{0xAB});
  }
  DibBlock second = block;
  const std::optional<DibBlock> again = ConvertDibDepth(second, 24, BI_RGB);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->bytes == clean->bytes);
}

}  // namespace
}  // namespace malvedon
