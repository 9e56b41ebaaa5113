// Decoding a run-length stream onto a surface writes the surface's bytes and
// nothing past them, however a run's fast way of writing meets the store's
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/screen/DibFormat.h"
#include "platform/gdi/Gdi.h"
#include "platform/format/DibWire.h"
#include "platform/screen/RunLengthDecoding.h"

namespace malvedon {
namespace {

using test::Bytes;

TEST(RunLengthDecoding, RunsEndingAtTheStoresEndWriteNothingPastIt) {
  // One row of 32 pixels is 96 bytes, no padding: a run of 16 from column
  // 16 ends exactly at the store's end, and so does a run of 1 to 16 ending
  // in the last column.
  constexpr int kWidth = 32;
  constexpr std::size_t kGuard = 64;
  for (const bool nibbles : {false, true}) {
    for (std::uint8_t run = 1; run <= 16; ++run) {
      for (const bool stored : {false, true}) {
        if (stored && run < 3) continue;  // the escapes 0, 1 and 2
        SCOPED_TRACE(std::string(nibbles ? "RLE4, " : "RLE8, ") + (stored ? "stored" : "encoded") + " run of " +
                     std::to_string(run));
        test::BmpFields f;
        f.width = kWidth;
        f.bitCount = nibbles ? 4 : 8;
        f.compression = nibbles ? BI_RLE4 : BI_RLE8;
        f.clrUsed = nibbles ? 16 : 256;
        f.table = Bytes(4 * f.clrUsed, 0x40);
        const auto lead = static_cast<std::uint8_t>(kWidth - run);
        Bytes& s = f.pixels;
        s = {lead, 0x11};
        if (stored) {
          s.insert(s.end(), {0, run});
          const std::uint32_t bytes = nibbles ? (run + 1u) / 2 : run;
          s.insert(s.end(), bytes + (bytes & 1), 0x11);
        } else {
          s.insert(s.end(), {run, 0x11});
        }
        s.insert(s.end(), {0, 1});
        // Room for a whole fast block past the run, so that the stream's
        // length does not decide the way it is written.
        s.insert(s.end(), 32, 0);
        const Bytes info = test::MakePackedDib(f);
        DibFormat format;
        ASSERT_TRUE(ReadDibFormat(info.data(), format));

        std::vector<std::uint8_t> store(3 * kWidth + kGuard, 0xEE);
        DrawRunLengthStream(format, s.data(), s.size(), DeviceSurface{store.data(), kWidth, 1, 3 * kWidth});
        EXPECT_TRUE(std::all_of(store.begin(), store.begin() + 3 * kWidth, [](std::uint8_t v) { return v == 0x40; }));
        EXPECT_TRUE(std::all_of(store.begin() + 3 * kWidth, store.end(), [](std::uint8_t v) { return v == 0xEE; }))
            << "written past the store";
        // The device's own store is exactly the row long: under
        // AddressSanitizer a write past it shows there too.
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateDIBitmap(screen, info.data(), CBM_INIT, s.data(), info.data(), DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        EXPECT_NE(bitmap, nullptr);
        DeleteObject(bitmap);
      }
    }
  }
}

TEST(RunLengthDecoding, LongEncodedRunsGiveTheirPixelsWhereverTheyEnd) {
  // Runs longer than one fast block, from the row's start, from a few
  // columns in and ending at or one before the row's end, on a first row
  // (the next row follows in the store) and on the last (the store ends).
  // Every pixel must be the run's, the lead run's or black, and nothing
  // past the store written.
  constexpr int kWidth = 80;
  constexpr int kRows = 2;
  constexpr std::size_t kRowBytes = 3 * kWidth;
  constexpr std::size_t kGuard = 64;
  for (const bool nibbles : {false, true}) {
    test::BmpFields f;
    f.width = kWidth;
    f.height = kRows;
    f.bitCount = nibbles ? 4 : 8;
    f.compression = nibbles ? BI_RLE4 : BI_RLE8;
    f.clrUsed = nibbles ? 16 : 256;
    f.table = Bytes(4 * f.clrUsed);
    for (std::size_t i = 0; i < f.clrUsed; ++i) {
      f.table[4 * i] = static_cast<std::uint8_t>(40 * i + 1);
      f.table[4 * i + 1] = static_cast<std::uint8_t>(20 * i + 2);
      f.table[4 * i + 2] = static_cast<std::uint8_t>(7 * i + 3);
    }
    // An RLE4 run alternates its byte's two colours.
    const std::uint8_t value = nibbles ? 0x12 : 5;
    const auto colorByte = [&](std::uint8_t v, int k, int c) {
      const unsigned index = nibbles ? ((k & 1) ? v & 15u : v >> 4) : v;
      return f.table[4 * index + static_cast<unsigned>(c)];
    };
    for (int run = 17; run <= 70; ++run) {
      for (const int lead : {0, 1, 7, kWidth - run - 1, kWidth - run}) {
        for (int row = 0; row < kRows; ++row) {
          SCOPED_TRACE(std::string(nibbles ? "RLE4" : "RLE8") + ", run of " + std::to_string(run) + " after " +
                       std::to_string(lead) + " on row " + std::to_string(row));
          Bytes& s = f.pixels;
          s.clear();
          for (int r = 0; r < row; ++r) s.insert(s.end(), {0, 0});
          if (lead > 0) s.insert(s.end(), {static_cast<std::uint8_t>(lead), 0x33});
          s.insert(s.end(), {static_cast<std::uint8_t>(run), value, 0, 1});
          s.insert(s.end(), 64, 0);
          const Bytes info = test::MakePackedDib(f);
          DibFormat format;
          ASSERT_TRUE(ReadDibFormat(info.data(), format));

          std::vector<std::uint8_t> store(kRows * kRowBytes + kGuard, 0xEE);
          DrawRunLengthStream(format, s.data(), s.size(), DeviceSurface{store.data(), kWidth, kRows, kRowBytes});
          std::vector<std::uint8_t> expected(store.size(), 0);
          std::fill(expected.begin() + kRows * kRowBytes, expected.end(), 0xEE);
          for (int x = 0; x < lead + run; ++x) {
            for (int c = 0; c < 3; ++c)
              expected[static_cast<std::size_t>(row) * kRowBytes + 3 * static_cast<std::size_t>(x) +
                       static_cast<std::size_t>(c)] = x < lead ? colorByte(0x33, x, c) : colorByte(value, x - lead, c);
          }
          ASSERT_EQ(store, expected);
        }
      }
    }
  }
}

// The stream drawn one pixel at a time, the plain way: the store (`stride`
// bytes a row, `height` rows) as the decoder must leave it.
std::vector<std::uint8_t> DrawPixelByPixel(const DibFormat& format, const Bytes& s, std::int64_t width,
                                           std::int64_t height, std::int64_t stride) {
  const bool nibbles = format.compression == BI_RLE4;
  std::vector<std::uint8_t> store(static_cast<std::size_t>(stride * height), 0);
  const auto put = [&](std::int64_t x, std::int64_t y, std::uint32_t color) {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    for (int c = 0; c < 3; ++c)
      store[static_cast<std::size_t>(y * stride + 3 * x + c)] = static_cast<std::uint8_t>(color >> (8 * c));
  };
  const auto indexAt = [&](std::size_t data, std::int64_t k) -> unsigned {
    if (!nibbles) return s[data + static_cast<std::size_t>(k)];
    const unsigned byte = s[data + static_cast<std::size_t>(k / 2)];
    return (k & 1) ? byte & 15u : byte >> 4;
  };
  std::int64_t x = 0, y = 0, segmentStart = 0;
  bool closed = false;
  std::size_t at = 0;
  while (y < height && s.size() - at >= 2) {
    const unsigned count = s[at], value = s[at + 1];
    if (count != 0) {
      for (unsigned k = 0; k < count; ++k) {
        const unsigned index = nibbles ? ((k & 1) ? value & 15u : value >> 4) : value;
        put(x + k, y, format.colors[index]);
      }
      x += count;
      at += 2;
    } else if (value == 0) {
      x = 0;
      ++y;
      segmentStart = 0;
      at += 2;
    } else if (value == 1) {
      closed = true;
      break;
    } else if (value == 2) {
      if (s.size() - at < 4) {
        segmentStart = x;
        break;
      }
      x += s[at + 2];
      y += s[at + 3];
      segmentStart = x;
      at += 4;
    } else {
      const std::size_t data = at + 2;
      if (s.size() - data < StoredRunBytes(static_cast<std::uint8_t>(value), nibbles)) break;
      for (unsigned k = 0; k < value; ++k) put(x + k, y, format.colors[indexAt(data, k)]);
      x += value;
      at = std::min(s.size(), data + StoredRunStep(static_cast<std::uint8_t>(value), nibbles));
    }
  }
  if (!closed && y < height)
    for (std::int64_t k = segmentStart; k < x; ++k) put(k, y, 0);
  return store;
}

// A stream of `commands` random commands for an image `width` wide: runs of
// every length, many ending at the row's end or past it, stored runs of
// every length (255 in BI_RLE8 among them), ends of line and deltas. `rows`
// counts the rows it moves up.
Bytes RandomStream(std::mt19937& random, bool nibbles, std::int64_t width, int commands, std::int32_t& rows) {
  const auto draw = [&](unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(random);
  };
  Bytes s;
  std::int64_t x = 0;
  rows = 0;
  for (int i = 0; i < commands; ++i) {
    const unsigned kind = draw(0, 99);
    unsigned count = kind % 3 == 0 ? draw(1, 255) : draw(1, 40);
    if (kind % 7 == 0 && width - x >= 1 && width - x <= 255) count = static_cast<unsigned>(width - x);
    if (kind < 60) {
      s.insert(s.end(), {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(draw(0, 255))});
      x += count;
    } else if (kind < 88) {
      count = std::max(count, 3u);
      s.insert(s.end(), {0, static_cast<std::uint8_t>(count)});
      const unsigned bytes = StoredRunBytes(static_cast<std::uint8_t>(count), nibbles);
      for (unsigned k = 0; k < bytes + (bytes & 1); ++k) s.push_back(static_cast<std::uint8_t>(draw(0, 255)));
      x += count;
    } else if (kind < 96) {
      s.insert(s.end(), {0, 0});
      x = 0;
      ++rows;
    } else {
      const unsigned dx = draw(0, 20);
      const unsigned dy = draw(0, 1);
      s.insert(s.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
      x += dx;
      rows += static_cast<std::int32_t>(dy);
    }
  }
  return s;
}

TEST(RunLengthDecoding, LongStreamsGiveThePixelsDrawnOneByOne) {
  // Widths around the 16-pixel blocks of the quick way, rows that end at
  // the store's end, streams long enough for the quick way and cut at every
  // distance from their end where it gives way to the general one.
  constexpr std::size_t kGuard = 128;
  std::mt19937 random(23);
  for (const bool nibbles : {false, true}) {
    for (const std::int32_t width : {1, 2, 5, 15, 16, 17, 21, 22, 31, 32, 33, 48, 63, 97, 300}) {
      // The stream's last row is the image's top row, where the store ends.
      std::int32_t rows = 0;
      Bytes stream = RandomStream(random, nibbles, width, 900, rows);
      // It ends with a row of a short run, then a stored run of 255 pixels
      // (the longest read) and an end of line; cut at every byte of them.
      stream.insert(stream.end(), {0, 0, 3, 5, 0, 255});
      ++rows;
      for (unsigned k = 0; k < (nibbles ? 128u : 256u); ++k) stream.push_back(static_cast<std::uint8_t>(k * 7));
      stream.insert(stream.end(), {0, 0});
      test::BmpFields f;
      f.width = width;
      f.height = rows + 1;
      f.bitCount = nibbles ? 4 : 8;
      f.compression = nibbles ? BI_RLE4 : BI_RLE8;
      f.clrUsed = nibbles ? 16 : 200;  // indices past a short table are black
      f.table = Bytes(4 * f.clrUsed);
      for (std::size_t i = 0; i < f.table.size(); ++i) f.table[i] = static_cast<std::uint8_t>(37 * i + 11);
      const Bytes info = test::MakePackedDib(f);
      DibFormat format;
      ASSERT_TRUE(ReadDibFormat(info.data(), format));
      const std::int64_t stride = DibRowBytes(24, width);
      std::vector<std::size_t> lengths;
      for (std::size_t cut = 0; cut < 300 && cut < stream.size(); ++cut) lengths.push_back(stream.size() - cut);
      for (const std::size_t length : lengths) {
        SCOPED_TRACE(std::string(nibbles ? "RLE4" : "RLE8") + ", width " + std::to_string(width) + ", " +
                     std::to_string(length) + " of " + std::to_string(stream.size()) + " bytes");
        const Bytes s(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
        std::vector<std::uint8_t> store(static_cast<std::size_t>(stride * f.height) + kGuard, 0xEE);
        DrawRunLengthStream(format, s.data(), s.size(), DeviceSurface{store.data(), width, f.height, stride});
        std::vector<std::uint8_t> expected = DrawPixelByPixel(format, s, width, f.height, stride);
        expected.resize(store.size(), 0xEE);
        ASSERT_EQ(store, expected);
      }
    }
  }
}

}  // namespace
}  // namespace malvedon
