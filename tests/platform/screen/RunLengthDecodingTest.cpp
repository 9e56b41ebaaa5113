// Decoding a run-length stream onto a surface writes the surface's bytes and
// nothing past them, however a run's fast way of writing meets the store's
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/screen/DibFormat.h"
#include "platform/gdi/Gdi.h"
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

}  // namespace
}  // namespace malvedon
