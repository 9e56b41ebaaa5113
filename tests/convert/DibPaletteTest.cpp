/*
 * Builds packed DIBs in memory, has a LOGPALETTE made from them and checks which kind of palette
 * came out, its entries and, where it matters, the colour count left in the block's header. Test
 * blocks are assembled from BmpFields, go through Build, which runs the code under test and
 * decodes its bytes with PaletteEntries, and come back as a Built. A colour table is taken as it
 * stands; otherwise pixels are counted by colour reduced to 5-6-5, with the halftone palette as
 * fallback. FailNthAllocation is shared state: a test that arms it sets it back to 0 before going
 * on.
 */
#include "convert/DibPalette.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace malvedon {
namespace {

using test::BmpFields;
using test::Bytes;
using test::Rgb;

// A palette entry without its flags. The ordering exists so that entries can go into a std::set,
// which the tests use to count distinct colours and to compare without regard to order.
struct Color {
  int red = 0, green = 0, blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
  friend auto operator<=>(const Color&, const Color&) = default;
};
// GoogleTest prints a failed comparison through this operator, so a mismatch shows the three
// channels instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Color& c) {
  return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// The entries of LOGPALETTE bytes; checks the version, the size and that
// every flag is 0.
std::vector<Color> PaletteEntries(const ByteBuffer& logPalette) {
  std::vector<Color> entries;
  // Without this check the reads of the version and the count below would run past a short buffer.
  if (logPalette.size() < kLogPaletteHeaderBytes) {
    ADD_FAILURE() << "no LOGPALETTE";
    return entries;
  }
  EXPECT_EQ(GetU16(&logPalette[0]), 0x300);
  const std::size_t n = GetU16(&logPalette[2]);
  EXPECT_EQ(logPalette.size(), kLogPaletteHeaderBytes + 4 * n);
  // The size check above does not stop the function, so the loop is also bounded by the real size:
  // a count larger than the buffer fails the test without reading outside it.
  for (std::size_t i = 0; i < n && kLogPaletteHeaderBytes + 4 * i + 4 <= logPalette.size(); ++i) {
    const std::uint8_t* e = &logPalette[kLogPaletteHeaderBytes + 4 * i];
    EXPECT_EQ(e[3], 0) << "flags of entry " << i;
    entries.push_back({e[0], e[1], e[2]});
  }
  return entries;
}

// The outcome of one build. The entries stay empty when the kind is kNone, since there is no
// LOGPALETTE to decode then.
struct Built {
  DibPaletteKind kind = DibPaletteKind::kNone;
  std::vector<Color> entries;
};

// BuildDibLogPalette on a block whose buffer is exactly its size, so that a
// read past its end is caught under the address sanitizer.
Built Build(Bytes& block) {
  // The block is taken by non-const reference because building may write biClrUsed into its
  // header, which callers read afterwards.
  block.shrink_to_fit();
  // Starts with leftover bytes so that the check for an empty buffer proves that kNone clears what
  // the caller passed in.
  ByteBuffer logPalette = {1, 2, 3};
  Built built;
  built.kind = BuildDibLogPalette(block.data(), block.size(), logPalette);
  if (built.kind == DibPaletteKind::kNone) {
    EXPECT_TRUE(logPalette.empty());
  } else {
    built.entries = PaletteEntries(logPalette);
  }
  return built;
}

// A packed DIB as it lies in memory: header, masks, table, pixels.
Bytes MakeBlock(const BmpFields& fields) { return test::MakePackedDib(fields); }

// Lays the values out one after another as they stand in a DIB, for masks and for 32-bit pixels.
// The buffer grows before the address is taken, since growing may move it.
Bytes U32s(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (const std::uint32_t v : values) {
    out.resize(out.size() + 4);
    PutU32(&out[out.size() - 4], v);
  }
  return out;
}

// The 16-bit counterpart of U32s. Callers must supply the padding value of odd-width rows
// themselves.
Bytes U16s(std::initializer_list<std::uint16_t> values) {
  Bytes out;
  for (const std::uint16_t v : values) {
    out.resize(out.size() + 2);
    PutU16(&out[out.size() - 2], v);
  }
  return out;
}

// A 24-bit block whose pixel(x, y) gives the colour, y counted from the top.
Bytes Make24BitBlock(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
  // Depth and compression are left at the defaults of BmpFields. Note that Rgb lists blue first:
  // Rgb{0x10, 0x20, 0x30} is expected back as Color{0x30, 0x20, 0x10}.
  BmpFields f;
  f.width = width;
  f.height = height;
  f.pixels = test::Make24BitPixels(width, height, pixel);
  return MakeBlock(f);
}

// The pixel bytes go in as given, so they must already be in stored order, padding included. The
// masks take 12 bytes between the header and the pixels, in the order red, green, blue.
Bytes MaskedBlock(std::uint16_t bitCount, int width, int height, std::uint32_t red,
                  std::uint32_t green, std::uint32_t blue, Bytes pixels) {
  BmpFields f;
  f.bitCount = bitCount;
  f.compression = BI_BITFIELDS;
  f.width = width;
  f.height = height;
  f.masks = U32s({red, green, blue});
  f.pixels = std::move(pixels);
  return MakeBlock(f);
}

// The reference for the fallback cases. It allocates as well, so it must be called only after
// FailNthAllocation has been set back to 0.
std::vector<Color> HalftoneEntries() {
  ByteBuffer logPalette;
  EXPECT_TRUE(MakeHalftonePalette(logPalette));
  return PaletteEntries(logPalette);
}

// biClrUsed lies 32 bytes into a BITMAPINFOHEADER.
std::uint32_t ClrUsedOf(const Bytes& block) { return GetU32(&block[32]); }

bool Contains(const std::vector<Color>& entries, const Color& c) {
  return std::find(entries.begin(), entries.end(), c) != entries.end();
}

// A pipe holding `pending` as standard input: a message box that read from
// it would take the text away.
struct PendingInput {
  explicit PendingInput(const std::string& pending) {
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], pending.data(), pending.size()), static_cast<ssize_t>(pending.size()));
    // The write end stays open, so a read from the drained pipe would wait for ever. Non-blocking,
    // it fails instead, which ends the loop in Remaining.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~PendingInput() {
    close(fds[0]);
    close(fds[1]);
  }
  // Drains the pipe, so a second call yields an empty string.
  std::string Remaining() const {
    std::string out;
    char buffer[64];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    return out;
  }
  // If pipe fails the descriptors stay at -1, and the destructor then closes no descriptor that
  // belongs to someone else.
  int fds[2] = {-1, -1};
};

// Entry i has red (i & 7) * 32, green ((i >> 3) & 7) * 32 and blue (i >> 6) * 64. Entry 63 is thus
// the last without blue, (224, 224, 0), and entry 64 starts over at (0, 0, 64).
TEST(DibPalette, HalftonePaletteRunsRedFastest) {
  const std::vector<Color> entries = HalftoneEntries();
  ASSERT_EQ(entries.size(), 256u);
  EXPECT_EQ(entries[0], (Color{0, 0, 0}));
  EXPECT_EQ(entries[7], (Color{224, 0, 0}));
  EXPECT_EQ(entries[8], (Color{0, 32, 0}));
  EXPECT_EQ(entries[63], (Color{224, 224, 0}));
  EXPECT_EQ(entries[64], (Color{0, 0, 64}));
  EXPECT_EQ(entries[255], (Color{224, 224, 192}));
  EXPECT_EQ(std::set<Color>(entries.begin(), entries.end()).size(), 256u);
}

TEST(DibPalette, EightBitImageTakesItsWholeTableAndRecordsTheCount) {
  BmpFields f;
  f.bitCount = 8;
  f.clrUsed = 0;
  for (int i = 0; i < 256; ++i) {
    // Table entries are stored blue, green, red, reserved. Red is i * 7 cut to a byte, so entry 37
    // has 259 & 0xFF = 3. The reserved 0xAA must not reach the flags, which PaletteEntries
    // requires to be 0.
    f.table.insert(f.table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 7), 0xAA});
  }
  f.pixels = Bytes(4, 0);
  Bytes block = MakeBlock(f);
  const Built built = Build(block);
  EXPECT_EQ(built.kind, DibPaletteKind::kColorTable);
  ASSERT_EQ(built.entries.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(built.entries[i], (Color{(i * 7) & 0xFF, 255 - i, i})) << "entry " << i;
  }
  // The header said 0, meaning the full table of an 8-bit image; building the palette replaces
  // that with the real count.
  EXPECT_EQ(ClrUsedOf(block), 256u);
}

TEST(DibPalette, ColorTablesOfEveryKindAreTakenFromTheirPlace) {
  struct Case {
    const char* what;
    std::uint32_t headerSize;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t clrUsed;
    std::size_t entries;  // in the palette and recorded in biClrUsed
  };
  // In the last case the low 16 bits of 0x10003 are 3, so a count cut to 16 bits would give 3
  // entries where 256 are expected.
  for (const Case c :
       {Case{"1 bit", kInfoHeaderBytes, 1, BI_RGB, 0, 2},
        Case{"4 bits, 3 used", kInfoHeaderBytes, 4, BI_RGB, 3, 3},
        Case{"8 bits run-length", kInfoHeaderBytes, 8, BI_RLE8, 0, 256},
        Case{"16 bits with masks and 2 entries", kInfoHeaderBytes, 16, BI_BITFIELDS, 2, 2},
        Case{"24 bits with 5 entries", kInfoHeaderBytes, 24, BI_RGB, 5, 5},
        Case{"124-byte header", kV5HeaderBytes, 8, BI_RGB, 4, 4},
        Case{"a count past 16 bits reads 256 entries", kInfoHeaderBytes, 8, BI_RGB, 0x10003, 256}}) {
    BmpFields f;
    f.headerSize = c.headerSize;
    f.bitCount = c.bitCount;
    f.compression = c.compression;
    f.clrUsed = c.clrUsed;
    // These mask bytes differ from the table's first entries, so a table read from right behind
    // the header, without skipping the masks, would show up as wrong colours.
    if (c.compression == BI_BITFIELDS) f.masks = U32s({0x01020304, 0x05060708, 0x090A0B0C});
    // Entry i is (blue, green, red) = (10 + i, 20 + i, 30 + i), reserved 0xFF.
    for (std::size_t i = 0; i < c.entries; ++i) {
      for (const std::size_t base : {10, 20, 30}) {
        f.table.push_back(static_cast<std::uint8_t>(base + i));
      }
      f.table.push_back(0xFF);
    }
    f.pixels = Bytes(8, 0);
    Bytes block = MakeBlock(f);
    const Built built = Build(block);
    EXPECT_EQ(built.kind, DibPaletteKind::kColorTable) << c.what;
    ASSERT_EQ(built.entries.size(), c.entries) << c.what;
    for (std::size_t i = 0; i < c.entries; ++i) {
      const int k = static_cast<int>(i);
      // With 256 entries the bytes written above wrap: for entry 255 red is 285 & 0xFF = 29.
      const Color expected{(30 + k) & 0xFF, (20 + k) & 0xFF, (10 + k) & 0xFF};
      EXPECT_EQ(built.entries[i], expected) << c.what << ", entry " << i;
    }
    EXPECT_EQ(ClrUsedOf(block), c.entries) << c.what;
  }
}

TEST(DibPalette, TableRunningPastTheBlockGivesNone) {
  BmpFields f;
  f.bitCount = 8;
  f.table = Bytes(4 * 256, 0x11);
  Bytes whole = MakeBlock(f);
  // Keeps 255 whole entries and 3 bytes of the last, one byte short. The palette is refused
  // altogether, not shortened to the entries that fit.
  Bytes cut(whole.begin(), whole.begin() + kInfoHeaderBytes + 4 * 255 + 3);
  EXPECT_EQ(Build(cut).kind, DibPaletteKind::kNone);

  f.bitCount = 16;
  f.compression = BI_BITFIELDS;
  f.clrUsed = 2;
  f.masks = U32s({0xF800, 0x07E0, 0x001F});
  f.table = Bytes(8, 0x11);
  whole = MakeBlock(f);
  // Two entries need 8 bytes behind the masks and 7 are left, so the bound must take the 12 mask
  // bytes into account.
  Bytes cutAfterMasks(whole.begin(), whole.begin() + kInfoHeaderBytes + kMaskBytes + 7);
  EXPECT_EQ(Build(cutAfterMasks).kind, DibPaletteKind::kNone);
}

TEST(DibPalette, OneColorImageLeadsWithThatColorReducedTo565) {
  Bytes block = Make24BitBlock(5, 3, [](int, int) { return Rgb{255, 255, 255}; });
  const Built built = Build(block);
  EXPECT_EQ(built.kind, DibPaletteKind::kPopularity);
  ASSERT_EQ(built.entries.size(), 256u);
  // White loses its low bits: 255 >> 3 is 31, back to 248, and for green 255 >> 2 is 63, back to
  // 252.
  EXPECT_EQ(built.entries[0], (Color{248, 252, 248}));
  // The other entries come from empty bins, each a different colour.
  EXPECT_EQ(std::set<Color>(built.entries.begin(), built.entries.end()).size(), 256u);
  // Unlike a colour table, counted pixels leave biClrUsed as it was.
  EXPECT_EQ(ClrUsedOf(block), 0u);
}

TEST(DibPalette, TwentyFourBitPixelsAreCountedRowByRowSkippingPadding) {
  // Width 3: rows of 9 pixel bytes and 3 padding bytes, which are set to
  // white; white must not be counted.
  Bytes block = Make24BitBlock(3, 3, [](int x, int y) {
    // Of the nine pixels five, three and one share a colour, which fixes the order of the first
    // three entries without a tie.
    const int i = y * 3 + x;
    if (i < 5) return Rgb{0x10, 0x20, 0x30};
    if (i < 8) return Rgb{0x80, 0x40, 0x00};
    return Rgb{0x00, 0x00, 0xC0};
  });
  for (int row = 0; row < 3; ++row) {
    // Rows are 12 bytes apart and their pixels end after 9. Reading the rows as one run of pixels
    // would take in these white bytes.
    std::fill_n(block.begin() + kInfoHeaderBytes + 12 * row + 9, 3, 0xFF);
  }
  const Built built = Build(block);
  EXPECT_EQ(built.kind, DibPaletteKind::kPopularity);
  ASSERT_EQ(built.entries.size(), 256u);
  EXPECT_EQ(built.entries[0], (Color{0x30, 0x20, 0x10}));
  EXPECT_EQ(built.entries[1], (Color{0x00, 0x40, 0x80}));
  EXPECT_EQ(built.entries[2], (Color{0xC0, 0x00, 0x00}));
  EXPECT_FALSE(Contains(built.entries, Color{248, 252, 248}));
}

TEST(DibPalette, MaskedPixelsAreShiftedAndWidenedByTheirMasks) {
  struct Case {
    const char* what;
    std::uint16_t bitCount;
    std::uint32_t red, green, blue;
    std::uint32_t pixel;
    Color expected;  // the leading palette entry
  };
  // Each 10-bit channel loses its low 2 bits first: 0x3FF gives 255, 0x201 gives 128 and 3 gives
  // 0. Reduced to 5-6-5 that is (248, 128, 0).
  const std::uint32_t tenBit = (0x3FFu << 20) | (0x201u << 10) | 0x003u;
  for (const Case c : {
           // In the mixed case 0x1234 splits into red 2, green 17 and blue 20, which widen to 2 *
           // 8 = 16, 17 * 4 = 68 and 20 * 8 = 160.
           Case{"565 red", 16, 0xF800, 0x07E0, 0x001F, 0xF800, {248, 0, 0}},
           Case{"565 green", 16, 0xF800, 0x07E0, 0x001F, 0x07E0, {0, 252, 0}},
           Case{"565 blue", 16, 0xF800, 0x07E0, 0x001F, 0x001F, {0, 0, 248}},
           Case{"565 mixed", 16, 0xF800, 0x07E0, 0x001F, 0x1234, {16, 68, 160}},
           Case{"555", 16, 0x7C00, 0x03E0, 0x001F, 0x4210, {128, 128, 128}},
           Case{"444", 16, 0x0F00, 0x00F0, 0x000F, 0x0F84, {240, 128, 64}},
           Case{"888", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0x00123456, {0x10, 0x34, 0x50}},
           Case{"888 in the top bytes", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x80402000,
                {128, 64, 32}},
           Case{"10-bit masks keep their top 8 bits", 32, 0x3FF00000, 0x000FFC00, 0x000003FF,
                tenBit, {248, 128, 0}},
           Case{"zero blue mask", 32, 0xFF0000, 0x00FF00, 0, 0x00FFFFFF, {248, 252, 0}},
       }) {
    // Two pixels of the same value: at 16 bits width 2 has no padding pixel.
    const auto pixel16 = static_cast<std::uint16_t>(c.pixel);
    const Bytes pixels = c.bitCount == 16 ? U16s({pixel16, pixel16}) : U32s({c.pixel, c.pixel});
    Bytes block = MaskedBlock(c.bitCount, 2, 1, c.red, c.green, c.blue, pixels);
    PendingInput input("");
    Built built;
    const std::string messages =
        test::CaptureStandardError([&] { built = Build(block); }, input.fds[0]);
    // Masks of a single run, and a mask of zero, must pass without the message box.
    EXPECT_EQ(messages, "") << c.what;
    EXPECT_EQ(built.kind, DibPaletteKind::kPopularity) << c.what;
    ASSERT_EQ(built.entries.size(), 256u) << c.what;
    EXPECT_EQ(built.entries[0], c.expected) << c.what;
  }
}

TEST(DibPalette, CountsSaturateWhicheverWayTheMasksAreRead) {
  // 80,000 green pixels, 70,000 blue and 10,000 red: green and blue both
  // stop at 65,535, and of equal counts the lower code (blue) comes first.
  // The masks pick each way of reading a pixel: a 5-6-5 value as its own
  // code, a table of all 16-bit values, 8-8-8 shifted, and other 32-bit
  // masks channel by channel.
  struct Case {
    const char* what;
    std::uint16_t bitCount;
    std::uint32_t red, green, blue;
  };
  for (const Case c : {Case{"565", 16, 0xF800, 0x07E0, 0x001F}, Case{"555", 16, 0x7C00, 0x03E0, 0x001F},
                       Case{"888", 32, 0xFF0000, 0x00FF00, 0x0000FF},
                       Case{"888 in the top bytes", 32, 0xFF000000, 0x00FF0000, 0x0000FF00}}) {
    SCOPED_TRACE(c.what);
    Bytes pixels;
    for (int i = 0; i < 160000; ++i) {
      // Counters that wrapped at 65,536 would end with 14,464 green, 4,464 blue and 10,000 red,
      // and so put green first and red second.
      const std::uint32_t v = i < 80000 ? c.green : i < 150000 ? c.blue : c.red;
      const Bytes one = c.bitCount == 16 ? U16s({static_cast<std::uint16_t>(v)}) : U32s({v});
      pixels.insert(pixels.end(), one.begin(), one.end());
    }
    // The width is even, so 16-bit rows have no padding value to disturb the counts.
    Bytes block = MaskedBlock(c.bitCount, 400, 400, c.red, c.green, c.blue, pixels);
    const Built built = Build(block);
    ASSERT_EQ(built.entries.size(), 256u);
    EXPECT_EQ(built.entries[0], (Color{0, 0, 248}));
    // A 5-bit green channel tops out at 31 * 8 = 248, a 6-bit one at 63 * 4 = 252.
    EXPECT_EQ(built.entries[1], (Color{0, c.bitCount == 16 && c.green == 0x03E0 ? 248 : 252, 0}));
    EXPECT_EQ(built.entries[2], (Color{248, 0, 0}));
  }
}

TEST(DibPalette, WideMasksIgnoreTheLowBitsOfEveryChannel) {
  // Pixels differing only below the top 8 bits of each 10-bit channel share a
  // bin: 2 + 1 of them outnumber the 2 of the other colour.
  const auto pixel = [](std::uint32_t channel) { return channel << 20 | channel << 10 | channel; };
  const Bytes pixels =
      U32s({pixel(0x200), pixel(0x100), pixel(0x200), pixel(0x103), pixel(0x100)});
  Bytes block = MaskedBlock(32, 5, 1, 0x3FF00000, 0x000FFC00, 0x000003FF, pixels);
  const Built built = Build(block);
  ASSERT_EQ(built.entries.size(), 256u);
  // Both 0x100 and 0x103 shifted right by 2 give 0x40, while 0x200 gives 0x80.
  EXPECT_EQ(built.entries[0], (Color{0x40, 0x40, 0x40}));
  EXPECT_EQ(built.entries[1], (Color{0x80, 0x80, 0x80}));
}

TEST(DibPalette, PaddingPixelOfOddWidth16BitRowsIsCounted) {
  // Width 1: every row is one pixel and one padding value, here all green.
  const std::uint16_t red = 0xF800, green = 0x07E0, blue = 0x001F;
  Bytes block = MaskedBlock(16, 1, 4, 0xF800, 0x07E0, 0x001F,
                            U16s({red, green, red, green, blue, green, blue, green}));
  const Built built = Build(block);
  ASSERT_EQ(built.entries.size(), 256u);
  // Green occurs four times, solely as padding, against two each of red and blue, so it leads only
  // if padding is counted.
  EXPECT_EQ(built.entries[0], (Color{0, 252, 0}));
  // Red and blue tie here, so they are compared as a set and their order is left open.
  EXPECT_EQ(std::set<Color>(built.entries.begin() + 1, built.entries.begin() + 3),
            (std::set<Color>{{248, 0, 0}, {0, 0, 248}}));
}

TEST(DibPalette, PixelAreaCutShortCountsOnlyWholePixels) {
  // 32 bits: the third pixel (white) loses its last two bytes.
  Bytes whole = MaskedBlock(32, 3, 1, 0xFF0000, 0x00FF00, 0x0000FF,
                            U32s({0x00102030, 0x00102030, 0x00FFFFFF}));
  Bytes cut(whole.begin(), whole.end() - 2);
  Built built = Build(cut);
  EXPECT_EQ(built.kind, DibPaletteKind::kPopularity);
  ASSERT_EQ(built.entries.size(), 256u);
  EXPECT_EQ(built.entries[0], (Color{0x10, 0x20, 0x30}));
  EXPECT_FALSE(Contains(built.entries, Color{248, 252, 248}));

  // 24 bits: the top row keeps one whole pixel and two bytes of the next.
  whole = Make24BitBlock(2, 2, [](int x, int y) {
    if (y == 1) return Rgb{0x00, 0x00, 0x80};
    return x == 0 ? Rgb{0x00, 0x80, 0x00} : Rgb{0xFF, 0xFF, 0xFF};
  });
  // Rows are stored bottom first: the 8 bytes are the whole row y = 1 with its padding, the 5
  // bytes the start of row y = 0. That leaves two red pixels and one green.
  cut.assign(whole.begin(), whole.begin() + kInfoHeaderBytes + 8 + 5);
  built = Build(cut);
  EXPECT_EQ(built.kind, DibPaletteKind::kPopularity);
  ASSERT_EQ(built.entries.size(), 256u);
  EXPECT_EQ(built.entries[0], (Color{0x80, 0x00, 0x00}));
  EXPECT_EQ(built.entries[1], (Color{0x00, 0x80, 0x00}));
  EXPECT_FALSE(Contains(built.entries, Color{248, 252, 248}));

  // Nothing left of the pixels at all.
  Bytes headerOnly(whole.begin(), whole.begin() + kInfoHeaderBytes);
  // With no pixel to count the histogram is empty, yet the result is still a popularity palette
  // and not kNone.
  EXPECT_EQ(Build(headerOnly).kind, DibPaletteKind::kPopularity);
}

TEST(DibPalette, ImagesBeyondSixteenBitSizesAreCountedWhole) {
  // 87,382 pixels make a row of more than 65,535 32-bit words; 65,537 rows
  // are more than a 16-bit row counter holds. In both the one blue pixel is
  // where a truncated size or counter would not reach.
  struct Case { int width, height, blueX, blueY; };
  // A row of 87,382 pixels is 65,537 words, which cut to 16 bits is 1, as is a row count of
  // 65,537. Row y = 0 is stored last, so the blue pixel lies at the far end of the data.
  for (const Case c : {Case{87382, 2, 87381, 0}, Case{1, 65537, 0, 0}}) {
    Bytes block = Make24BitBlock(c.width, c.height, [&](int x, int y) {
      return x == c.blueX && y == c.blueY ? Rgb{0xFF, 0, 0} : Rgb{0, 0, 0x80};
    });
    const Built built = Build(block);
    ASSERT_EQ(built.entries.size(), 256u) << c.width << " x " << c.height;
    EXPECT_EQ(built.entries[0], (Color{0x80, 0, 0})) << c.width << " x " << c.height;
    EXPECT_EQ(built.entries[1], (Color{0, 0, 248})) << c.width << " x " << c.height;
  }
}

TEST(DibPalette, MasksOfSeveralRunsShowTheMessageThenGiveHalftone) {
  struct Case { std::uint32_t red, green, blue; };
  // Each case breaks another channel: 0xF00F, 0x0660 and 0x80000001 all have a gap between set
  // bits. The last also has a bit above the 16 of a pixel.
  for (const Case c : {Case{0xF00F, 0x07E0, 0x001F}, Case{0xF800, 0x0660, 0x001F},
                       Case{0xF800, 0x07E0, 0x80000001}}) {
    Bytes block = MaskedBlock(16, 2, 1, c.red, c.green, c.blue, U16s({0x1234, 0x1234}));
    PendingInput input("typed ahead\n");
    Built built;
    const std::string messages =
        test::CaptureStandardError([&] { built = Build(block); }, input.fds[0]);
    EXPECT_EQ(messages,
              "Problem?\n"
              "These DWORD masks look strange!\n\nI'm going to substitute a halftone palette.\n");
    EXPECT_EQ(input.Remaining(), "typed ahead\n") << "the message waited for input";
    EXPECT_EQ(built.kind, DibPaletteKind::kHalftone);
    EXPECT_EQ(built.entries, HalftoneEntries());
  }
}

TEST(DibPalette, NoPaletteForCoreHeadersShortBlocksAndOtherDepths) {
  BmpFields core;
  core.headerSize = kCoreHeaderBytes;
  core.bitCount = 8;
  // Core headers go with 3-byte table entries. The table is complete, so the refusal is due to the
  // header and not to missing bytes, and the block must come back unchanged.
  core.table = Bytes(3 * 256, 0x22);
  Bytes coreBlock = MakeBlock(core);
  const Bytes coreBefore = coreBlock;
  EXPECT_EQ(Build(coreBlock).kind, DibPaletteKind::kNone);
  EXPECT_EQ(coreBlock, coreBefore);

  Bytes shortBlock = Make24BitBlock(1, 1, [](int, int) { return Rgb{}; });
  // One byte less than the header, so no field may be relied on.
  shortBlock.resize(kInfoHeaderBytes - 1);
  EXPECT_EQ(Build(shortBlock).kind, DibPaletteKind::kNone);

  ByteBuffer logPalette;
  EXPECT_EQ(BuildDibLogPalette(nullptr, 100, logPalette), DibPaletteKind::kNone);

  for (const std::uint16_t bits : {std::uint16_t{48}, std::uint16_t{64}, std::uint16_t{12}}) {
    BmpFields f;
    f.bitCount = bits;
    f.pixels = Bytes(16, 0);
    Bytes block = MakeBlock(f);
    EXPECT_EQ(Build(block).kind, DibPaletteKind::kNone) << bits << " bits";
  }

  // A colour-mask image too short for its masks.
  Bytes masked = MaskedBlock(16, 2, 1, 0xF800, 0x07E0, 0x001F, U16s({1, 2}));
  masked.resize(kInfoHeaderBytes + kMaskBytes - 1);
  EXPECT_EQ(Build(masked).kind, DibPaletteKind::kNone);
}

TEST(DibPalette, HistogramOutOfMemoryFallsBackToHalftone) {
  Bytes plain = Make24BitBlock(2, 2, [](int, int) { return Rgb{1, 2, 3}; });
  Bytes masked = MaskedBlock(16, 2, 1, 0xF800, 0x07E0, 0x001F, U16s({1, 2}));
  for (Bytes* block : {&plain, &masked}) {
    // The first allocation is the histogram's. The halftone palette is allocated after it and
    // succeeds, which is why the build still has a result.
    FailNthAllocation(1);
    const Built built = Build(*block);
    FailNthAllocation(0);
    EXPECT_EQ(built.kind, DibPaletteKind::kHalftone);
    EXPECT_EQ(built.entries, HalftoneEntries());
  }
}

TEST(DibPalette, LogPaletteOutOfMemoryGivesNone) {
  BmpFields f;
  f.bitCount = 8;
  f.table = Bytes(4 * 256, 0x33);
  Bytes table = MakeBlock(f);
  Bytes plain = Make24BitBlock(2, 2, [](int, int) { return Rgb{1, 2, 3}; });
  struct Case { Bytes* block; std::uint64_t failing; };
  // A table image allocates just its palette, so the first failure hits it. A counted image
  // allocates the histogram first, so there the palette is the second.
  for (const Case c : {Case{&table, 1}, Case{&plain, 2}}) {
    FailNthAllocation(c.failing);
    const Built built = Build(*c.block);
    FailNthAllocation(0);
    EXPECT_EQ(built.kind, DibPaletteKind::kNone) << "allocation " << c.failing;
  }
  // The histogram's fallback needs memory too.
  Bytes masked = MaskedBlock(16, 2, 1, 0xF00F, 0x07E0, 0x001F, U16s({1, 2}));
  PendingInput input("");
  Built built;
  test::CaptureStandardError(
      [&] {
        // Armed inside the lambda so that what the capture itself allocates beforehand is not
        // counted. The second allocation is the one for the halftone palette that follows the
        // message.
        FailNthAllocation(2);
        built = Build(masked);
        FailNthAllocation(0);
      },
      input.fds[0]);
  EXPECT_EQ(built.kind, DibPaletteKind::kNone);
}

TEST(DibPalette, BuildDibPaletteGivesNoneWithoutALogPalette) {
  BmpFields f;
  f.bitCount = 64;
  Bytes block = MakeBlock(f);
  // A depth of 64 bits yields kNone, so there is nothing to create a palette from and no handle to
  // delete.
  EXPECT_EQ(BuildDibPalette(block.data(), block.size()), nullptr);
}

}  // namespace
}  // namespace malvedon
