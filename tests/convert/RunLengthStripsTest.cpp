// Run-length images are drawn a strip of rows at a time, each strip from a
// stream of its own: deltas to where the whole stream reaches it, then the
// stream's bytes that its commands read. Every strip must come out as the
// whole image drawn at once: near stored runs of every length, deltas that
// jump strips, streams cut at every byte, and after a dirty block.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "StripsAgainstWhole.h"
#include "TestFiles.h"
#include "bitmap/MemoryBlock.h"
#include "convert/ConvertDibDepth.h"
#include "convert/DeviceBitmap.h"
#include "convert/DeviceDib.h"

namespace malvedon {
namespace {

using test::Bytes;

void ExpectStripsAsWhole(const test::BmpFields& f, const std::string& what) {
  test::ExpectStripsAsWhole(DibBlock{test::MakePackedDib(f)}, what);
}

TEST(RunLengthStrips, TallImagesInTheUsualStripsComeOutAsDrawnWhole) {
  // Images of several strips: each strip is drawn from where the stream
  // reaches it, and must come out as the whole image drawn at once does.
  struct Shape {
    int width, height;
  };
  std::mt19937 random(20261224);
  int drawnTopStrips = 0;
  for (const bool nibbles : {false, true}) {
    for (const Shape shape : {Shape{300, 3000}, Shape{1000, 1100}, Shape{3001, 400}}) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << (nibbles ? "RLE4 " : "RLE8 ") << shape.width << " x " << shape.height
                                        << ", round " << round);
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(DibRowBytes(24, shape.width));
        ASSERT_GT(static_cast<std::uint64_t>(shape.height), 2 * (kStripBytes / rowBytes)) << "at least three strips";
        test::BmpFields f;
        f.width = shape.width;
        f.height = shape.height;
        f.bitCount = nibbles ? 4 : 8;
        f.compression = nibbles ? BI_RLE4 : BI_RLE8;
        f.clrUsed = nibbles ? 16 : 256;
        for (std::uint32_t i = 0; i < f.clrUsed; ++i)
          f.table.insert(f.table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(i * 7), 0});
        f.pixels = test::RandomRunLengthStream(random, nibbles, shape.width, shape.height);
        const DibBlock block{test::MakePackedDib(f)};

        const std::optional<DibBlock> strips = ConvertThroughDeviceBitmap(block, nullptr);
        HBITMAP bitmap = MakeDeviceBitmap(&block, nullptr);
        const std::optional<DibBlock> whole = ReadBackDeviceBitmap(bitmap, nullptr);
        if (bitmap) DeleteObject(bitmap);
        ASSERT_TRUE(strips && whole);
        EXPECT_TRUE(strips->bytes == whole->bytes);
        // The streams are made to reach the top strip most of the time.
        const auto top = whole->bytes.end() - static_cast<std::ptrdiff_t>(rowBytes * 100);
        drawnTopStrips += std::any_of(top, whole->bytes.end(), [](std::uint8_t v) { return v != 0; });
      }
    }
  }
  EXPECT_GE(drawnTopStrips, 12);
}

TEST(RunLengthStrips, StoredRunsOfEveryLengthAtStripEdgesComeOutAsWhole) {
  // A stored run of every length on rows that end strips, the rows ended by
  // an end of line, a delta straight up, or an end of line and a delta of
  // two rows straight up from the row's start (from row 3 to row 5: it
  // enters the strip of rows 4 and 5 on its second row). After a BI_RLE8 run of 255 pixels its bytes are
  // read again as commands, which here take the position into the next
  // strip while the run's bytes go on.
  std::mt19937 random(255);
  for (const bool nibbles : {false, true}) {
    for (unsigned n = 3; n <= 255; ++n) {
      test::BmpFields f = test::RandomBmpFields(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 300, 8);
      const std::uint32_t bytes = nibbles ? (n + 1) / 2 : n;
      const auto storedRun = [&](bool commandsInside) {
        f.pixels.insert(f.pixels.end(), {0, static_cast<std::uint8_t>(n)});
        Bytes data = test::RandomBytes(random, bytes + (bytes & 1));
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

TEST(RunLengthStrips, RunLengthStreamsCutAtEveryByteComeOutAsWhole) {
  std::mt19937 random(7);
  for (const bool nibbles : {false, true}) {
    for (int round = 0; round < 6; ++round) {
      const test::BmpFields full = test::RandomBmpFields(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 9, 5);
      for (std::size_t size = 0; size <= full.pixels.size(); ++size) {
        test::BmpFields f = full;
        f.pixels.resize(size);
        ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", round " + std::to_string(round) +
                                   ", cut at " + std::to_string(size));
      }
    }
    // A longer stream cut at each of its last 600 bytes: the cut then meets
    // runs walked over the quick way, stored runs of every length among them.
    test::BmpFields full = test::RandomBmpFields(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 700, 12);
    Bytes& s = full.pixels;
    s.assign({0, 0});
    for (unsigned n = 3; n <= 255; n += 4) {
      s.insert(s.end(), {static_cast<std::uint8_t>(n % 7 + 1), 0x21, 0, static_cast<std::uint8_t>(n)});
      const Bytes data = test::RandomBytes(random, StoredRunStep(static_cast<std::uint8_t>(n), nibbles));
      s.insert(s.end(), data.begin(), data.end());
      if (n % 32 == 31) s.insert(s.end(), {0, 0});
    }
    s.insert(s.end(), {0, 1});
    for (std::size_t size = s.size() > 600 ? s.size() - 600 : 0; size <= s.size(); ++size) {
      test::BmpFields f = full;
      f.pixels.resize(size);
      ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", long stream cut at " + std::to_string(size));
    }
  }
}

TEST(RunLengthStrips, RowsOfManyEncodedRunsBeforeADeltaComeOutAsWhole) {
  // 0 to 70 encoded runs (colour bytes of 0 among them), then a delta into
  // the next strip that keeps the column: where that strip starts depends on
  // the pixels of all the runs before it, however many are walked at once.
  // The stream goes on past its end of bitmap, so the quick walk serves it.
  for (const bool nibbles : {false, true}) {
    for (unsigned runs = 0; runs <= 70; ++runs) {
      test::BmpFields f;
      f.width = 400;
      f.height = 12;
      f.bitCount = nibbles ? 4 : 8;
      f.compression = nibbles ? BI_RLE4 : BI_RLE8;
      f.clrUsed = nibbles ? 16 : 256;
      f.table = Bytes(4 * f.clrUsed);
      for (std::size_t i = 0; i < f.table.size(); ++i) f.table[i] = static_cast<std::uint8_t>(29 * i + 3);
      Bytes& s = f.pixels;
      for (unsigned group = 0; group < 6; ++group) {
        for (unsigned i = 0; i < runs; ++i)
          s.insert(s.end(), {static_cast<std::uint8_t>(1 + (i + group) % 4), static_cast<std::uint8_t>(i % 5 == 0 ? 0 : 17 * i)});
        s.insert(s.end(), {0, 2, static_cast<std::uint8_t>(group), 1, 4, 0x77, 0, 0});
      }
      s.insert(s.end(), {0, 1});
      s.insert(s.end(), 300, 0);
      ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", " + std::to_string(runs) + " runs a row");
    }
    // Encoded runs walked at once up to a stored run the stream cuts: none
    // of its bytes past the stream's end may be taken as read.
    std::mt19937 random(5);
    test::BmpFields full = test::RandomBmpFields(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 500, 4);
    Bytes& s = full.pixels;
    s.clear();
    for (unsigned i = 0; i < 200; ++i) s.insert(s.end(), {1, static_cast<std::uint8_t>(i)});
    s.insert(s.end(), {0, 250});
    s.insert(s.end(), 250, 0x41);
    s.insert(s.end(), {0, 2, 3, 1, 0, 1});
    for (std::size_t size = s.size() - 300; size <= s.size(); ++size) {
      test::BmpFields f = full;
      f.pixels.resize(size);
      ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", stored run cut at " + std::to_string(size));
    }
  }
}

TEST(RunLengthStrips, RowsMixingStoredAndEncodedRunsBeforeADeltaComeOutAsWhole) {
  // Stored runs between encoded ones, several of them inside 64 bytes of the
  // stream, a BI_RLE8 run of 255 pixels (whose bytes are read again as
  // commands) among them, then a delta into the next strip that keeps the
  // column: where the strip starts depends on every run's pixels, and where
  // the strip before it ends on the bytes the stored runs read.
  std::mt19937 random(64);
  for (const bool nibbles : {false, true}) {
    for (unsigned every = 1; every <= 9; ++every) {
      test::BmpFields f = test::RandomBmpFields(random, nibbles ? 4 : 8, nibbles ? BI_RLE4 : BI_RLE8, 2000, 12);
      Bytes& s = f.pixels;
      s.clear();
      for (unsigned group = 0; group < 6; ++group) {
        for (unsigned i = 0; i < 40; ++i) {
          if (i % every != every - 1) {
            s.insert(s.end(), {static_cast<std::uint8_t>(1 + (i + group) % 5), static_cast<std::uint8_t>(13 * i)});
            continue;
          }
          const auto n = static_cast<std::uint8_t>(i == 20 && group == 2 ? 255 : 3 + (i * 7 + group) % 14);
          s.insert(s.end(), {0, n});
          Bytes data = test::RandomBytes(random, StoredRunStep(n, nibbles) == 0 ? 256 : StoredRunStep(n, nibbles));
          // Zeros at even places look like commands to a walk that does not
          // step over the run's bytes.
          for (std::size_t k = 0; k < data.size(); k += 2) data[k] = (k / 2) % 3 == 0 ? 0 : data[k];
          // Read again as commands, these are encoded runs.
          if (n == 255)
            for (std::size_t k = 0; k < data.size(); k += 2) data[k] = static_cast<std::uint8_t>(1 + k % 3);
          s.insert(s.end(), data.begin(), data.end());
        }
        s.insert(s.end(), {0, 2, static_cast<std::uint8_t>(group), 1});
      }
      s.insert(s.end(), {0, 1});
      s.insert(s.end(), 300, 0);
      ExpectStripsAsWhole(f, std::string(nibbles ? "RLE4" : "RLE8") + ", a stored run in every " +
                                 std::to_string(every));
    }
  }
}

TEST(RunLengthStrips, ALargeRunLengthImageConvertsAlikeAfterADirtyBlockIsGivenBack) {
  // The target block of a large image is large enough to be the block kept
  // from before; whatever that block held, the image comes out the same.
  std::mt19937 random(1001);
  const test::BmpFields f = test::RandomBmpFields(random, 8, BI_RLE8, 1001, 2500);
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
