// The screen device: decoding every source format into device pixels,
// run-length streams that misbehave, blits between DIB sections, reading
// back, and the rules on handles and the shared screen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/format/DibWire.h"
#include "platform/gdi/Gdi.h"
#include "platform/screen/ScreenDevice.h"

namespace malvedon {
namespace {

using test::Bytes;

// Palette of the run-length and indexed cases: index i is (10 i, 15 i, 16 i)
// as red, green, blue (kept to bytes past index 15).
Bytes Table(int entries) {
  // Each entry is four bytes in the order blue, green, red, reserved, as a DIB colour table stores
  // them. The casts drop what does not fit in a byte: entry 16 has blue 256, kept as 0.
  Bytes t;
  for (int i = 0; i < entries; ++i) {
    t.push_back(static_cast<std::uint8_t>(16 * i));  // blue
    t.push_back(static_cast<std::uint8_t>(15 * i));  // green
    t.push_back(static_cast<std::uint8_t>(10 * i));  // red
    t.push_back(0);
  }
  return t;
}
// Gives the table's entry `i` as 0x00RRGGBB, so entry 1 is 0x0A0F10. Unlike Table it does not cut
// the channels to bytes, so it holds for indices 0 to 15 only: at 16 the blue value 256 would
// spill into green.
std::uint32_t TableColor(int i) {
  return (static_cast<std::uint32_t>(10 * i) << 16) | (static_cast<std::uint32_t>(15 * i) << 8) |
         static_cast<std::uint32_t>(16 * i);
}

// A packed DIB (header, masks, table, pixels) and where its pixels start.
struct PackedDib {
  Bytes bytes;
  // Where the pixels start in `bytes`, counted from the start of the header. With a 40-byte
  // header, no masks and ten table entries it is 40 + 40 = 80.
  std::size_t pixelOffset = 0;
};

// The offset is summed from the same fields that MakePackedDib lays out, so the two must agree on
// the order header, masks, table, pixels. DrawPacked hands the device a pointer built from this
// sum.
PackedDib MakeDib(const test::BmpFields& f) {
  PackedDib dib;
  dib.pixelOffset = f.headerSize + f.masks.size() + f.table.size();
  dib.bytes = test::MakePackedDib(f);
  return dib;
}

// A device bitmap with `dib` drawn into it; none when the device refuses.
HBITMAP DrawPacked(HDC screen, const PackedDib& dib) {
  // The packed header is passed twice: the first one gives the size of the bitmap to make, the
  // second describes the pixels to draw into it. Here they are the same;
  // NewBitmapsStartBlackWhateverWasDrawnBefore passes two different ones to draw a low image into
  // a higher bitmap.
  return CreateDIBitmap(screen, dib.bytes.data(), CBM_INIT, dib.bytes.data() + dib.pixelOffset, dib.bytes.data(),
                        DIB_RGB_COLORS);
}

// The image the device draws from `dib`, read back at 24 bits: colours as
// 0x00RRGGBB, top row first. None when no bitmap is made.
std::optional<std::vector<std::uint32_t>> Render(const PackedDib& dib) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = DrawPacked(screen, dib);
  // Stays empty when the device refuses the DIB, which the refusal tests check. The screen context
  // is released on that path too, so that each GetDC has its ReleaseDC.
  std::optional<std::vector<std::uint32_t>> image;
  if (bitmap) {
    // The size is asked from the bitmap rather than taken from the source, whose height may be
    // negative. The loops below and the layout for reading back need the bitmap's own positive
    // height.
    BITMAP bm;
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    test::BmpFields f;
    f.width = bm.bmWidth;
    f.height = bm.bmHeight;
    PackedDib out = MakeDib(f);
    // With no pixel buffer GetDIBits only fills in the header. The image size it leaves there, at
    // byte 20 of a BITMAPINFOHEADER, then sets the size of the buffer for the real read.
    EXPECT_NE(GetDIBits(screen, bitmap, 0, bm.bmHeight, nullptr, out.bytes.data(), DIB_RGB_COLORS), 0);
    const std::uint32_t sizeImage = GetU32(out.bytes.data() + 20);
    // Rows are padded to a multiple of four bytes: a width of 3 takes 9 bytes of pixels and a
    // stride of 12.
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(24, bm.bmWidth));
    EXPECT_EQ(sizeImage, stride * bm.bmHeight);
    // Filled with a value that is not black, so a byte the device fails to write does not pass for
    // a black pixel.
    Bytes pixels(sizeImage, 0xAB);
    EXPECT_EQ(GetDIBits(screen, bitmap, 0, bm.bmHeight, pixels.data(), out.bytes.data(), DIB_RGB_COLORS),
              bm.bmHeight);
    image.emplace();
    // The buffer holds the bottom row first, so walking it from the last row down gives the image
    // top row first, the order in which Expected lists its rows.
    for (int y = bm.bmHeight - 1; y >= 0; --y) {
      for (int x = 0; x < bm.bmWidth; ++x) {
        const std::uint8_t* p = &pixels[y * stride + 3 * x];
        image->push_back((static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0]);
      }
    }
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  ReleaseDC(nullptr, screen);
  return image;
}

// Rows top first; a digit is that table index, '.' is black.
std::vector<std::uint32_t> Expected(const std::vector<std::string>& rows) {
  // A row's characters must be '0' to '9' or '.', since the index is the character's distance from
  // '0'. Entry 0 of Table is itself black, so '0' and '.' give the same colour; the choice between
  // them only tells the reader whether a pixel was drawn.
  std::vector<std::uint32_t> colors;
  for (const std::string& row : rows) {
    for (char c : row) colors.push_back(c == '.' ? 0 : TableColor(c - '0'));
  }
  return colors;
}

// Checks after each test that no context, bitmap or palette is left in the device. It also runs
// when an ASSERT ends a test early, so a test that stops before its clean-up can report leftovers
// here as well as its own failure.
class ScreenDeviceTest : public testing::Test {
 protected:
  void TearDown() override {
    const ScreenDeviceCounts left = CountScreenDeviceObjects();
    EXPECT_EQ(left.deviceContexts, 0u);
    EXPECT_EQ(left.bitmaps, 0u);
    EXPECT_EQ(left.palettes, 0u);
  }
};

// An RLE8 stream of one stored run of 255 pixels whose first bytes are the
// commands 2 5, 0 0, 3 7, 0 1, then its padding byte and an end of bitmap.
Bytes StoredRunOf255() {
  // Drawn 3 wide, the stored run puts 2, 5 and 0 on the bottom row and the rest falls past the
  // edge. Reading its bytes again, the run of 2 starts at column 255 and shows nothing, the end of
  // line moves up, the run of 3 gives 777, and the end of bitmap stops the stream.
  Bytes s = {0, 255, 2, 5, 0, 0, 3, 7, 0, 1};
  // Two bytes of escape and 255 of pixels make 257, so the ten bytes above are followed by 247
  // nines. The count is odd, hence the single zero of padding before the end of bitmap.
  s.resize(2 + 255, 9);
  s.insert(s.end(), {0, 0, 1});
  return s;
}

// Each stream is drawn into a fresh bitmap and the whole image compared, so a case checks both the
// pixels that must appear and those that must stay black.
TEST_F(ScreenDeviceTest, RunLengthStreamsAreDrawnAndClipped) {
  struct Case {
    const char* what;
    std::uint32_t compression;
    int width, height;
    Bytes stream;
    std::vector<std::string> rows;  // top row first
    // Bytes of the stream the header admits to. The case that sets it to 4 has its run of colour 4
    // beyond that limit, and the top row must stay black.
    std::uint32_t sizeImage = 0;    // 0: the whole stream
  };
  // To trace a delta: in the stream 1 1, 0 2 2 1, 1 2, 0 1 the first run leaves the position at
  // column 1 of the bottom row. The delta adds 2 columns and 1 row, so the next pixel lands in
  // column 3 of the middle row, which gives "...2" above "1...".
  const std::vector<Case> cases = {
      {"encoded runs and end of line", BI_RLE8, 4, 2, {2, 1, 2, 2, 0, 0, 4, 3, 0, 1}, {"3333", "1122"}},
      {"absolute run, padded", BI_RLE8, 4, 2, {0, 3, 4, 5, 6, 0, 1, 7, 0, 1}, {"....", "4567"}},
      {"run past the row end is cut, not wrapped", BI_RLE8, 3, 2, {5, 2, 0, 0, 1, 4, 0, 1}, {"4..", "222"}},
      {"absolute run past the row", BI_RLE8, 2, 2, {0, 4, 1, 2, 3, 4, 0, 0, 1, 5, 0, 1}, {"5.", "12"}},
      {"delta leaves black pixels", BI_RLE8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"....", "...2", "1..."}},
      {"delta past the top ends the image", BI_RLE8, 2, 2, {1, 1, 0, 2, 0, 5, 1, 2, 1, 3}, {"..", "1."}},
      {"delta past the right edge", BI_RLE8, 2, 2, {0, 2, 9, 0, 1, 4, 0, 0, 1, 5, 0, 1}, {"5.", ".."}},
      // Pixels show once their row's segment is closed: a stream that ends
      // without end of line, end of bitmap or a delta leaves it black.
      {"open segment at the stream's end", BI_RLE8, 2, 2, {0, 2, 9, 0, 1, 4, 0, 0, 1, 5}, {"..", ".."}},
      {"stream cut short", BI_RLE8, 3, 2, {2, 6, 0, 0}, {"...", "66."}},
      {"stream cut inside an absolute run", BI_RLE8, 4, 1, {0, 4, 7, 8}, {"...."}},
      {"absolute run cut after closed segments", BI_RLE8, 4, 2, {1, 7, 0, 0, 0, 4, 7, 8}, {"....", "7..."}},
      {"stream cut inside a delta", BI_RLE8, 2, 1, {1, 3, 0, 2, 1}, {"3."}},
      {"stream cut inside a code", BI_RLE8, 2, 1, {1, 3, 1}, {".."}},
      {"nothing past biSizeImage is read", BI_RLE8, 3, 2, {1, 3, 0, 0, 2, 4, 0, 1}, {"...", "3.."}, 4},
      {"index past the table is black", BI_RLE8, 2, 1, {1, 9, 1, 200, 0, 1}, {"9."}},
      {"four-bit runs alternate the nibbles", BI_RLE4, 5, 1, {5, 0x12, 0, 1}, {"12121"}},
      {"four-bit absolute", BI_RLE4, 4, 2, {0, 3, 0x34, 0x50, 0, 0, 0, 4, 0x67, 0x89, 0, 1},
       {"6789", "345."}},
      {"four-bit run past the row end", BI_RLE4, 3, 1, {7, 0x21, 0, 1}, {"212"}},
      // The platform steps over a stored run's bytes by a count it takes in
      // 8 bits: after 255 pixels of RLE8 it reads their bytes again as
      // commands (here a run of 2, an end of line, a run of 3 of colour 7
      // and an end of bitmap).
      {"a stored run of 255 pixels is read again as commands", BI_RLE8, 3, 2, StoredRunOf255(), {"777", "250"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BmpFields f;
    f.width = c.width;
    f.height = c.height;
    f.bitCount = c.compression == BI_RLE8 ? 8 : 4;
    f.compression = c.compression;
    // Ten entries keep each index to one digit in the expected rows, and leave larger indices,
    // such as the 200 of one case, past the table.
    f.clrUsed = 10;
    f.table = Table(10);
    f.pixels = c.stream;
    f.sizeImage = c.sizeImage;
    const std::optional<std::vector<std::uint32_t>> image = Render(MakeDib(f));
    // Must stop the test here: the next line dereferences the image, which is undefined for an
    // empty optional.
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, Expected(c.rows));
  }
}

// The pixels are not compared, only that a bitmap comes back: a malformed stream is drawn as far
// as it goes and is no reason to refuse the image.
TEST_F(ScreenDeviceTest, RunLengthStreamsOfGarbageStayInBounds) {
  // Long runs, big deltas and absolute runs in every position of a short
  // buffer; the sanitizers watch for stray reads and writes.
  for (std::uint32_t compression : {BI_RLE8, BI_RLE4}) {
    for (int seed = 0; seed < 64; ++seed) {
      // Codes begin with a pair of bytes, so an odd length leaves half a pair for a reader that
      // gets as far as the end.
      Bytes stream(37);
      // Zeros are mixed in because a zero opens an escape; without them the stream would hold
      // encoded runs alone. Seed 0 puts zeros at every seventh byte and starts 0, 53: a stored run
      // of 53 pixels, which needs 53 bytes in RLE8 but has 35 left, while in RLE4 its 27 bytes
      // fit.
      for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>((seed * 131 + i * 71 + i * i * seed) % 7 == 0
                                                  ? 0
                                                  : (seed * 37 + i * 53) % 256);
      test::BmpFields f;
      // Widths 5, 6 and 7 take 15, 18 and 21 bytes at 24 bits, so rows end with 1, 2 and 3 bytes
      // of padding.
      f.width = 5 + seed % 3;
      f.height = 3;
      f.bitCount = compression == BI_RLE8 ? 8 : 4;
      f.compression = compression;
      // At 8 bits the table is one entry short, which leaves index 255 outside it. At 4 bits all
      // sixteen values of a nibble have an entry.
      f.table = Table(compression == BI_RLE8 ? 255 : 16);
      f.clrUsed = compression == BI_RLE8 ? 255 : 16;
      f.pixels = stream;
      EXPECT_TRUE(Render(MakeDib(f)).has_value());
    }
  }
}

TEST_F(ScreenDeviceTest, IndexedImagesUseTheirTableAndBlackBeyondIt) {
  test::BmpFields f;
  f.width = 9;
  f.height = 2;
  f.bitCount = 1;
  f.clrUsed = 1;  // index 1 is past the table
  f.table = Table(1);
  // Entry 0 of Table is black and could not be told from an index past the table, so it gets a
  // blue of 7.
  f.table[0] = 7;
  // The leftmost pixel is the highest bit. 0xA5 is 1010 0101 and the ninth pixel is the top bit of
  // 0x80, which gives the values in `bottom`. In the top row only the ninth pixel has index 0,
  // hence want[8] below. Two bytes of pixels are padded to four.
  f.pixels = {0xA5, 0x80, 0, 0, 0xFF, 0x00, 0, 0};  // bottom row first
  std::vector<std::uint32_t> want(18, 0);
  want[8] = 7;
  const std::uint8_t bottom[9] = {1, 0, 1, 0, 0, 1, 0, 1, 1};
  for (int x = 0; x < 9; ++x) want[9 + x] = bottom[x] ? 0 : 7;
  EXPECT_EQ(Render(MakeDib(f)), want);

  f.bitCount = 4;
  f.width = 3;
  f.height = 1;
  f.clrUsed = 0;  // all 16 entries
  f.table = Table(16);
  // The high nibble comes first: 0x1F holds pixels 1 and 15, and 0x20 holds pixel 2 and a nibble
  // beyond the width that must not show.
  f.pixels = {0x1F, 0x20, 0, 0};
  EXPECT_EQ(Render(MakeDib(f)), (std::vector<std::uint32_t>{TableColor(1), TableColor(15), TableColor(2)}));
}

TEST_F(ScreenDeviceTest, ColourChannelsWidenAsThePlatformDoes) {
  // Lays out the three masks as they follow the header: red, green, blue, four bytes each.
  auto masks = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    Bytes m(12);
    PutU32(&m[0], r);
    PutU32(&m[4], g);
    PutU32(&m[8], b);
    return m;
  };
  struct Case {
    const char* what;
    std::uint16_t bits;
    std::uint32_t compression;
    Bytes masks;
    Bytes pixel;  // one pixel, padded to 4 bytes
    std::uint32_t color;
  };
  // Worked values: the bytes 1F 40 are 0x401F, where red is 16 and widens to 16 << 3 | 16 >> 2 =
  // 132 (0x84), and blue is 31, giving 255. A single bit gives 0x80 | 0x40 = 192: it is repeated
  // once, not until the byte is full. In the ten-bit case the word is 0x3C0003FF, whose red 0x3C0
  // loses its two low bits and becomes 0xF0.
  const std::vector<Case> cases = {
      {"5-5-5 white is full white", 16, BI_RGB, {}, {0xFF, 0x7F, 0, 0}, 0xFFFFFF},
      {"5-5-5 ignores the top bit", 16, BI_RGB, {}, {0x00, 0x80, 0, 0}, 0x000000},
      {"5-5-5 channels", 16, BI_RGB, {}, {0x1F, 0x40, 0, 0}, 0x8400FF},
      {"5-6-5 white", 16, BI_BITFIELDS, masks(0xF800, 0x07E0, 0x001F), {0xFF, 0xFF, 0, 0}, 0xFFFFFF},
      {"5-6-5 green alone", 16, BI_BITFIELDS, masks(0xF800, 0x07E0, 0x001F), {0x20, 0x00, 0, 0}, 0x000400},
      {"one-bit channels widen to 192", 16, BI_BITFIELDS, masks(0x4, 0x2, 0x1), {0x07, 0, 0, 0}, 0xC0C0C0},
      {"ten-bit channels keep their top 8 bits", 32, BI_BITFIELDS, masks(0x3FF00000, 0x000FFC00, 0x000003FF),
       {0xFF, 0x03, 0x00, 0x3C}, 0xF000FF},
      {"masks in any order", 32, BI_BITFIELDS, masks(0xFF, 0xFF00, 0xFF0000), {1, 2, 3, 4}, 0x010203},
      {"32 bits are blue, green, red, unused", 32, BI_RGB, {}, {1, 2, 3, 4}, 0x030201},
      {"24 bits are blue, green, red", 24, BI_RGB, {}, {1, 2, 3, 0}, 0x030201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BmpFields f;
    f.bitCount = c.bits;
    f.compression = c.compression;
    f.masks = c.masks;
    f.pixels = c.pixel;
    // No size is set above, so the cases rely on BmpFields describing a single pixel by default.
    // An empty optional never equals a vector, so a refusal fails here as well.
    EXPECT_EQ(Render(MakeDib(f)), std::vector<std::uint32_t>{c.color});
  }
}

// The same two rows stored bottom-up would come out in the opposite order, so an ignored sign of
// the height shows at once.
TEST_F(ScreenDeviceTest, TopDownRowsComeOutTheRightWayUp) {
  test::BmpFields f;
  f.width = 1;
  f.height = -2;
  f.bitCount = 8;
  f.clrUsed = 4;
  f.table = Table(4);
  f.pixels = {1, 0, 0, 0, 2, 0, 0, 0};  // top row first
  EXPECT_EQ(Render(MakeDib(f)), (std::vector<std::uint32_t>{TableColor(1), TableColor(2)}));
}

TEST_F(ScreenDeviceTest, RefusesWhatThePlatformRefuses) {
  struct Case {
    const char* what;
    std::uint16_t bits;
    std::uint32_t compression;
    std::int32_t width, height;
    Bytes masks;
  };
  // Masks for red 0xF800 and green 0x07E0 are usable; blue has no bits.
  const Bytes zeroBlue = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0, 0, 0, 0};
  // In the last case 65536 × 65536 is 2^32 pixels, which is 0 in 32 bits: a size worked out in
  // that width would look empty instead of too large.
  const std::vector<Case> cases = {
      {"2 bits per pixel", 2, BI_RGB, 1, 1, {}},
      {"64 bits per pixel", 64, BI_RGB, 1, 1, {}},
      {"no bits per pixel", 0, BI_RGB, 1, 1, {}},
      {"an odd depth", 30000, BI_RGB, 1, 1, {}},
      {"a JPEG payload", 24, 4, 1, 1, {}},
      {"a PNG payload", 24, 5, 1, 1, {}},
      {"compression 6", 32, 6, 1, 1, {}},
      {"a zero colour mask", 16, BI_BITFIELDS, 1, 1, zeroBlue},
      {"bit fields at 8 bits", 8, BI_BITFIELDS, 1, 1, zeroBlue},
      {"a negative width", 8, BI_RGB, -1, 1, {}},
      {"no planes", 8, BI_RGB, 1, 1, {}},
      {"a top-down run-length image", 8, BI_RLE8, 1, -1, {}},
      {"run-length 8 at 4 bits", 4, BI_RLE8, 1, 1, {}},
      {"an image too big for the device", 32, BI_RGB, 65536, 65536, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BmpFields f;
    f.bitCount = c.bits;
    f.compression = c.compression;
    f.width = c.width;
    f.height = c.height;
    f.masks = c.masks;
    // The case is picked out by its text, so the string here and the one in the table have to
    // change together.
    if (std::string(c.what) == "no planes") f.planes = 0;
    // A payload of 64 bytes, also stated in the header, covers the one-pixel cases amply, so that
    // a lack of pixel data is not what gets them refused. The oversized case has far less than it
    // describes and has to be refused from its header.
    f.pixels.assign(64, 0);
    f.sizeImage = 64;
    EXPECT_FALSE(Render(MakeDib(f)).has_value());
  }
  // A width or height of 0 is no refusal: the bitmap is one black pixel
  // (ConvertDibDepthTest shows it end to end).
}

// Writes the source pixels straight into one section's memory, blits, and reads the other
// section's memory directly, without GetDIBits in between.
TEST_F(ScreenDeviceTest, BlitConvertsToTheTargetSectionsFormat) {
  struct Case {
    const char* what;
    std::uint16_t sourceBits;
    Bytes sourcePixels;  // 2 × 1, one padded row
    std::uint16_t targetBits;
    Bytes targetPixels;
  };
  // Narrowing to 5-5-5 drops the low three bits of a channel: blue 8 becomes 1, stored as 01 00.
  // Going to 32 bits writes 0 into the fourth byte. The two zeros that end each 24-bit row are
  // padding, for two pixels take 6 of its 8 bytes.
  const std::vector<Case> cases = {
      {"5-5-5 to 24 bits", 16, {0xFF, 0x7F, 0x1F, 0x40}, 24, {255, 255, 255, 255, 0, 132, 0, 0}},
      {"32 to 24 bits", 32, {1, 2, 3, 4, 5, 6, 7, 8}, 24, {1, 2, 3, 5, 6, 7, 0, 0}},
      {"24 to 32 bits", 24, {1, 2, 3, 5, 6, 7, 0, 0}, 32, {1, 2, 3, 0, 5, 6, 7, 0}},
      {"24 to 5-5-5", 24, {255, 255, 255, 8, 0, 0, 0, 0}, 16, {0xFF, 0x7F, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BmpFields from;
    from.width = 2;
    from.bitCount = c.sourceBits;
    from.pixels = c.sourcePixels;
    test::BmpFields to = from;
    to.bitCount = c.targetBits;
    // These bytes only give the packed DIB a full size. A section made from its header does not
    // take them over, which is why the expected padding is 0 and not 0x55.
    to.pixels.assign(c.targetPixels.size(), 0x55);
    const PackedDib source = MakeDib(from);
    const PackedDib target = MakeDib(to);

    HDC screen = GetDC(nullptr);
    HDC sourceDc = CreateCompatibleDC(screen);
    HDC targetDc = CreateCompatibleDC(screen);
    void* sourceBits = nullptr;
    void* targetBits = nullptr;
    HBITMAP sourceSection =
        CreateDIBSection(screen, source.bytes.data(), DIB_RGB_COLORS, &sourceBits, nullptr, 0);
    HBITMAP targetSection =
        CreateDIBSection(screen, target.bytes.data(), DIB_RGB_COLORS, &targetBits, nullptr, 0);
    ASSERT_TRUE(sourceSection && targetSection);
    // The section was made from the header alone, so its pixels have to be put in through the
    // pointer it returned.
    std::copy(c.sourcePixels.begin(), c.sourcePixels.end(), static_cast<std::uint8_t*>(sourceBits));
    EXPECT_TRUE(SelectObject(sourceDc, sourceSection));
    EXPECT_TRUE(SelectObject(targetDc, targetSection));
    EXPECT_TRUE(BitBlt(targetDc, 0, 0, 2, 1, sourceDc, 0, 0, SRCCOPY));
    // GDI may hold drawing calls back in a batch; a program has to flush before it looks at a
    // section's memory directly.
    EXPECT_TRUE(GdiFlush());
    const std::uint8_t* got = static_cast<const std::uint8_t*>(targetBits);
    EXPECT_EQ(Bytes(got, got + c.targetPixels.size()), c.targetPixels);

    ReleaseDC(nullptr, screen);
    // The contexts go first, since a bitmap still selected into one cannot be deleted.
    EXPECT_TRUE(DeleteDC(sourceDc));
    EXPECT_TRUE(DeleteDC(targetDc));
    EXPECT_TRUE(DeleteObject(sourceSection));
    EXPECT_TRUE(DeleteObject(targetSection));
  }
}

TEST_F(ScreenDeviceTest, BlitsAreClippedToBothBitmaps) {
  // A 3 × 2 four-bit source, top row 1 2 3 and bottom row 4 5 6 (table
  // index k is grey 10 k), onto a 2 × 2 target that starts as 0x55 bytes.
  // Sub-byte source columns take the general path even to 24 bits.
  test::BmpFields from;
  from.width = 3;
  from.height = 2;
  from.bitCount = 4;
  from.clrUsed = 16;
  for (int k = 0; k < 16; ++k) {
    const auto grey = static_cast<std::uint8_t>(10 * k);
    from.table.insert(from.table.end(), {grey, grey, grey, 0});
  }
  from.pixels = {0x45, 0x60, 0, 0, 0x12, 0x30, 0, 0};  // bottom row first
  const PackedDib source = MakeDib(from);

  struct Case {
    const char* what;
    int x, y, width, height, sourceX, sourceY;
    // Two characters for the top row, a slash, and two for the bottom row.
    std::string rows;  // the target's, top first: a table index, '.' untouched
  };
  // Clipping on one side has to move the other side with it. With x = -1 the first source column
  // falls outside, so target column 0 takes source column 1: "23/56". With sourceY = -1 the
  // target's top row has no source row and stays untouched, and its bottom row gets the source's
  // top row: "../12".
  const std::vector<Case> cases = {
      {"the whole source, cut to the target", 0, 0, 3, 2, 0, 0, "12/45"},
      {"into the target's second column", 1, 0, 2, 2, 0, 0, ".1/.4"},
      {"from left of the target, at an odd source column", -1, 0, 3, 2, 0, 0, "23/56"},
      {"from two columns left of the target", -2, 0, 3, 2, 0, 0, "3./6."},
      {"from the source's second column into the bottom row", 0, 1, 2, 1, 1, 0, "../23"},
      {"from above the source", 0, 0, 2, 2, 0, -1, "../12"},
      {"wholly outside the target", 2, 0, 1, 1, 0, 0, "../.."},
  };
  // Both depths have rows of 8 bytes at this width, 6 and 2 of padding at 24 bits and 8 at 32, so
  // the fixed 16 bytes filled below and the row step of 8 serve either one.
  for (std::uint16_t depth : {24, 32}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << depth << "-bit target");
      test::BmpFields to;
      to.width = 2;
      to.height = 2;
      to.bitCount = depth;
      const PackedDib target = MakeDib(to);
      HDC screen = GetDC(nullptr);
      HDC sourceDc = CreateCompatibleDC(screen);
      HDC targetDc = CreateCompatibleDC(screen);
      void* sourceBits = nullptr;
      void* targetBits = nullptr;
      HBITMAP sourceSection = CreateDIBSection(screen, source.bytes.data(), DIB_RGB_COLORS, &sourceBits, nullptr, 0);
      HBITMAP targetSection = CreateDIBSection(screen, target.bytes.data(), DIB_RGB_COLORS, &targetBits, nullptr, 0);
      ASSERT_TRUE(sourceSection && targetSection);
      std::copy(from.pixels.begin(), from.pixels.end(), static_cast<std::uint8_t*>(sourceBits));
      auto* got = static_cast<std::uint8_t*>(targetBits);
      // 0x55 is 85, not a multiple of 10, so untouched bytes cannot be taken for one of the
      // source's greys.
      std::fill(got, got + 16, std::uint8_t{0x55});
      SelectObject(sourceDc, sourceSection);
      SelectObject(targetDc, targetSection);
      // Must succeed even for the case that lies wholly outside the target: clipping everything
      // away is no failure.
      EXPECT_TRUE(BitBlt(targetDc, c.x, c.y, c.width, c.height, sourceDc, c.sourceX, c.sourceY, SRCCOPY));
      // Done before the target is read, so the comparison below also shows that the refused blit
      // left its pixels alone.
      EXPECT_FALSE(BitBlt(targetDc, 0, 0, 1, 1, targetDc, 1, 1, SRCCOPY)) << "within one context";

      std::string rows;
      for (int y = 0; y < 2; ++y) {
        if (y > 0) rows += '/';
        for (int x = 0; x < 2; ++x) {
          // `y` counts from the top and the memory starts with the bottom row, hence 1 - y.
          const std::uint8_t* p = got + 8 * (1 - y) + x * depth / 8;
          const bool grey = p[0] == p[1] && p[1] == p[2];
          // Anything that is neither untouched nor a grey of the table becomes '?', which matches
          // no expected row and so marks a wrongly converted pixel.
          rows += p[0] == 0x55 && grey ? '.' : grey && p[0] % 10 == 0 ? static_cast<char>('0' + p[0] / 10) : '?';
        }
      }
      EXPECT_EQ(rows, c.rows);

      ReleaseDC(nullptr, screen);
      EXPECT_TRUE(DeleteDC(sourceDc));
      EXPECT_TRUE(DeleteDC(targetDc));
      EXPECT_TRUE(DeleteObject(sourceSection));
      EXPECT_TRUE(DeleteObject(targetSection));
    }
  }
}

// A full 256-entry table: index i is blue i, green 255 - i, red 7 i.
Bytes FullTable() {
  Bytes t;
  for (int i = 0; i < 256; ++i) {
    // Red wraps in a byte: entry 37 has 7 × 37 = 259, kept as 3. ReferenceColor repeats these
    // three formulas, so a change here must be made there too.
    t.insert(t.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(7 * i), 0});
  }
  return t;
}

// The colour (0x00RRGGBB) the platform gives a stored pixel of an 8-bit
// (FullTable), 5-5-5, 24-bit or 32-bit BI_RGB image.
std::uint32_t ReferenceColor(std::uint16_t bits, const std::uint8_t* p) {
  // Fills the three low bits with the top three of the five, so that 0 stays 0 and 31 becomes 248
  // | 7 = 255.
  auto widen5 = [](std::uint32_t v) { return v << 3 | v >> 2; };
  switch (bits) {
    case 8:
      return (static_cast<std::uint32_t>((7 * p[0]) & 255) << 16) | ((255u - p[0]) << 8) | p[0];
    case 16: {
      const std::uint32_t v = GetU16(p);
      return widen5((v >> 10) & 31) << 16 | widen5((v >> 5) & 31) << 8 | widen5(v & 31);
    }
    // 24 and 32 bits share their first three bytes; the fourth one of a 32-bit pixel plays no
    // part.
    default:
      return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
  }
}

// The pixels of a bitmap read back at 24 bits, padding included (the buffer
// starts filled with 0xAB); none when GetDIBits fails.
std::optional<Bytes> ReadBack24(HDC screen, HBITMAP bitmap, int width, int height) {
  test::BmpFields f;
  f.width = width;
  f.height = height;
  // Not const, because GetDIBits writes to the header it is given.
  PackedDib info = MakeDib(f);
  Bytes pixels(static_cast<std::size_t>(DibRowBytes(24, width) * height), 0xAB);
  // Fewer lines than asked for count as a failure too, so callers never compare a buffer that is
  // only partly filled.
  if (GetDIBits(screen, bitmap, 0, height, pixels.data(), info.bytes.data(), DIB_RGB_COLORS) != height)
    return std::nullopt;
  return pixels;
}

// `source` blitted whole onto a 24-bit DIB section of its size: the
// section's bytes.
Bytes BlitTo24BitSection(const PackedDib& source, const Bytes& sourcePixels, int width, int height) {
  test::BmpFields to;
  to.width = width;
  to.height = height;
  // Used for its length alone, which says how many bytes to copy from the section at the end.
  to.pixels.assign(static_cast<std::size_t>(DibRowBytes(24, width) * height), 0);
  const PackedDib target = MakeDib(to);
  HDC screen = GetDC(nullptr);
  HDC sourceDc = CreateCompatibleDC(screen);
  HDC targetDc = CreateCompatibleDC(screen);
  void* sourceBits = nullptr;
  void* targetBits = nullptr;
  HBITMAP sourceSection = CreateDIBSection(screen, source.bytes.data(), DIB_RGB_COLORS, &sourceBits, nullptr, 0);
  HBITMAP targetSection = CreateDIBSection(screen, target.bytes.data(), DIB_RGB_COLORS, &targetBits, nullptr, 0);
  // Left empty if a section cannot be made, so the caller's comparison with a filled buffer fails.
  // A fatal ASSERT is not possible here, since googletest allows those only in functions that
  // return void.
  Bytes result;
  if (sourceSection && targetSection) {
    std::copy(sourcePixels.begin(), sourcePixels.end(), static_cast<std::uint8_t*>(sourceBits));
    SelectObject(sourceDc, sourceSection);
    SelectObject(targetDc, targetSection);
    EXPECT_TRUE(BitBlt(targetDc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY));
    const std::uint8_t* got = static_cast<const std::uint8_t*>(targetBits);
    // Copied out while the section exists: its memory goes with it when it is deleted below.
    result.assign(got, got + to.pixels.size());
  }
  ReleaseDC(nullptr, screen);
  DeleteDC(sourceDc);
  DeleteDC(targetDc);
  if (sourceSection) DeleteObject(sourceSection);
  if (targetSection) DeleteObject(targetSection);
  return result;
}

// Each image goes through two routes, drawn into a device bitmap and read back, and blitted
// between sections. Both must give the colours of ReferenceColor, which works pixel by pixel.
TEST_F(ScreenDeviceTest, EveryPixelOfEveryRowWidthIsConverted) {
  // Widths 1 to 9 and 31 meet every way a row's pixels split into the
  // groups the conversion writes at once, and every row padding.
  for (std::uint16_t bits : {8, 16, 24, 32}) {
    // At 24 bits the widths 1, 2, 3 and 4 have 1, 2, 3 and 0 bytes of padding, and the pattern
    // repeats from there.
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      constexpr int kHeight = 3;
      const auto stride = static_cast<int>(DibRowBytes(bits, width));
      const auto stride24 = static_cast<int>(DibRowBytes(24, width));
      test::BmpFields f;
      f.width = width;
      f.height = kHeight;
      f.bitCount = bits;
      if (bits == 8) f.table = FullTable();
      f.pixels.assign(static_cast<std::size_t>(stride * kHeight), 0);
      Bytes want(static_cast<std::size_t>(stride24 * kHeight), 0);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < width; ++x) {
          std::uint8_t* p = &f.pixels[static_cast<std::size_t>(y * stride + x * bits / 8)];
          // Neighbouring pixels, rows and channels get different bytes, so a pixel taken from the
          // wrong place or with its channels swapped shows up.
          for (int i = 0; i < bits / 8; ++i) p[i] = static_cast<std::uint8_t>(37 * (x + 5 * y) + 71 * i + 13);
          const std::uint32_t c = ReferenceColor(bits, p);
          std::uint8_t* q = &want[static_cast<std::size_t>(y * stride24 + 3 * x)];
          q[0] = static_cast<std::uint8_t>(c);
          q[1] = static_cast<std::uint8_t>(c >> 8);
          q[2] = static_cast<std::uint8_t>(c >> 16);
        }
      }
      const PackedDib dib = MakeDib(f);

      HDC screen = GetDC(nullptr);
      HBITMAP bitmap = DrawPacked(screen, dib);
      ASSERT_NE(bitmap, nullptr);
      const std::optional<Bytes> drawn = ReadBack24(screen, bitmap, width, kHeight);
      EXPECT_TRUE(DeleteObject(bitmap));
      ReleaseDC(nullptr, screen);
      ASSERT_TRUE(drawn.has_value());
      for (int y = 0; y < kHeight; ++y) {
        const auto row = drawn->begin() + y * stride24;
        // Only the pixels of each row are compared here, not its padding. The section below is
        // compared whole, and its padding has to be zero.
        EXPECT_EQ(Bytes(row, row + 3 * width), Bytes(want.begin() + y * stride24, want.begin() + y * stride24 + 3 * width))
            << "device bitmap, row " << y;
      }
      EXPECT_EQ(BlitTo24BitSection(dib, f.pixels, width, kHeight), want) << "DIB section";
    }
  }
}

TEST_F(ScreenDeviceTest, EveryFiveFiveFiveValueWidensChannelByChannel) {
  // All 65536 values, one per pixel; the top bit is not part of the colour.
  test::BmpFields f;
  f.width = 256;
  f.height = 256;
  f.bitCount = 16;
  std::vector<std::uint32_t> want;  // top row first
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // The column is the low byte and the row the high byte, so pixel (x, y) holds the value 256
      // y + x and 256 × 256 pixels cover every one. A row is 512 bytes and needs no padding.
      const std::uint8_t v[2] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
      f.pixels.insert(f.pixels.end(), v, v + 2);
    }
  }
  for (int y = 255; y >= 0; --y) {
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t v[2] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y & 0x7F)};
      want.push_back(ReferenceColor(16, v));
    }
  }
  EXPECT_EQ(Render(MakeDib(f)), want);
}

TEST_F(ScreenDeviceTest, LinesAreReadBackOnlyInTheLayoutTheBitmapKeeps) {
  // A 2 × 3 bitmap whose stored rows, bottom first, are 1 .. 6, 7 .. 12 and
  // 13 .. 18 with two bytes of padding each.
  test::BmpFields f;
  f.width = 2;
  f.height = 3;
  for (int row = 0; row < 3; ++row) {
    for (int i = 1; i <= 6; ++i) f.pixels.push_back(static_cast<std::uint8_t>(6 * row + i));
    f.pixels.insert(f.pixels.end(), {0, 0});
  }
  const PackedDib dib = MakeDib(f);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = DrawPacked(screen, dib);
  ASSERT_NE(bitmap, nullptr);

  struct Case {
    const char* what;
    std::uint16_t bits;
    std::int32_t width, height;
    std::uint32_t start, lines;
    // Expected both from the call without a buffer and from the one that reads.
    int read;  // lines read, from `start` on; 0: refused
  };
  const std::vector<Case> cases = {
      {"every line", 24, 2, 3, 0, 3, 3},
      {"from the second line on, more asked for than there are", 24, 2, 3, 1, 9, 2},
      {"from past the last line", 24, 2, 3, 3, 1, 0},
      {"a top-down layout", 24, 2, -3, 0, 3, 0},
      {"16 bits", 16, 2, 3, 0, 3, 0},
      {"32 bits", 32, 2, 3, 0, 3, 0},
      {"a narrower layout", 24, 1, 3, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BmpFields layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.bitCount = c.bits;
    Bytes info = MakeDib(layout).bytes;
    EXPECT_EQ(GetDIBits(screen, bitmap, c.start, c.lines, nullptr, info.data(), DIB_RGB_COLORS), c.read);
    // As large as the whole bitmap whatever the case reads, so bytes written beyond the expected
    // lines are caught by the fill value.
    Bytes pixels(f.pixels.size(), 0xAB);
    EXPECT_EQ(GetDIBits(screen, bitmap, c.start, c.lines, pixels.data(), info.data(), DIB_RGB_COLORS), c.read);
    Bytes want(f.pixels.size(), 0xAB);
    // Stored rows are 8 bytes, and the first line read goes to the start of the buffer, not to its
    // place in the bitmap. For a refused call nothing is copied, so the buffer must come back
    // untouched.
    const auto from = f.pixels.begin() + 8 * c.start;
    std::copy(from, from + 8 * c.read, want.begin());
    EXPECT_EQ(pixels, want);
  }
  EXPECT_TRUE(DeleteObject(bitmap));
  ReleaseDC(nullptr, screen);
}

TEST_F(ScreenDeviceTest, NewBitmapsStartBlackWhateverWasDrawnBefore) {
  // Large enough for the device to keep the store of a deleted bitmap for
  // the next one of its size.
  constexpr int kWidth = 1024;
  constexpr int kHeight = 400;
  test::BmpFields white;
  white.width = kWidth;
  white.height = kHeight;
  white.bitCount = 8;
  // Every pixel is index 0 and the only entry is white, so the whole store ends up as 255. A row
  // of 1024 pixels is 3072 bytes and has no padding.
  white.clrUsed = 1;
  white.table = {255, 255, 255, 0};
  white.pixels.assign(static_cast<std::size_t>(kWidth * kHeight), 0);
  const PackedDib whiteDib = MakeDib(white);
  test::BmpFields rle = white;
  rle.compression = BI_RLE8;
  rle.pixels = {0, 1};  // end of bitmap at once: nothing drawn
  const PackedDib rleDib = MakeDib(rle);
  test::BmpFields half = white;
  half.height = kHeight / 2;
  half.pixels.resize(static_cast<std::size_t>(kWidth * kHeight / 2));
  const PackedDib halfDib = MakeDib(half);
  test::BmpFields section;
  section.width = kWidth;
  section.height = kHeight;
  section.pixels.assign(static_cast<std::size_t>(3 * kWidth * kHeight), 0);
  const PackedDib sectionDib = MakeDib(section);

  HDC screen = GetDC(nullptr);
  // Leaves a store full of 255 behind when its bitmap is deleted. It has to run before each check
  // below, because the bitmap checked last may have left the store black again.
  auto drawWhite = [&] {
    HBITMAP b = DrawPacked(screen, whiteDib);
    ASSERT_NE(b, nullptr);
    const std::optional<Bytes> pixels = ReadBack24(screen, b, kWidth, kHeight);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(std::count(pixels->begin(), pixels->end(), 255), 3 * kWidth * kHeight);
    EXPECT_TRUE(DeleteObject(b));
  };
  // Takes over the bitmap and deletes it, then counts the rows that are black throughout. The -1
  // for a failed read equals none of the expected counts.
  auto blackRows = [&](HBITMAP b) {
    const std::optional<Bytes> pixels = ReadBack24(screen, b, kWidth, kHeight);
    EXPECT_TRUE(DeleteObject(b));
    if (!pixels) return -1;
    int rows = 0;
    for (int y = 0; y < kHeight; ++y) {
      const auto row = pixels->begin() + 3 * kWidth * y;
      rows += std::all_of(row, row + 3 * kWidth, [](std::uint8_t v) { return v == 0; });
    }
    return rows;
  };

  drawWhite();
  EXPECT_EQ(blackRows(CreateDIBitmap(screen, whiteDib.bytes.data(), 0, nullptr, nullptr, DIB_RGB_COLORS)), kHeight)
      << "not drawn";
  drawWhite();
  EXPECT_EQ(blackRows(DrawPacked(screen, rleDib)), kHeight)
      << "a stream that draws nothing";
  drawWhite();
  // The bitmap takes its 400 rows from the first header and the image has 200, all white. The 200
  // rows it does not reach are the black ones counted.
  EXPECT_EQ(blackRows(CreateDIBitmap(screen, whiteDib.bytes.data(), CBM_INIT, halfDib.bytes.data() + halfDib.pixelOffset,
                                     halfDib.bytes.data(), DIB_RGB_COLORS)),
            kHeight / 2)
      << "an image lower than the bitmap";
  drawWhite();
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(screen, sectionDib.bytes.data(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(s, nullptr);
  const std::uint8_t* p = static_cast<const std::uint8_t*>(bits);
  EXPECT_TRUE(std::all_of(p, p + 3 * kWidth * kHeight, [](std::uint8_t v) { return v == 0; })) << "a DIB section";
  EXPECT_TRUE(DeleteObject(s));
  ReleaseDC(nullptr, screen);
}

TEST_F(ScreenDeviceTest, RunLengthStreamOnAKeptStoreIsBlackWhereverItDrawsNothing) {
  // The store of a white bitmap is kept and serves the next bitmap of its
  // size without being cleared: a stream's gaps, the rows it never reaches,
  // the pixels short runs are written past and the rows' padding must all
  // come out zero. The rows are 1023 pixels, 3 bytes of padding each.
  constexpr int kWidth = 1023;
  constexpr int kHeight = 400;
  // 3 × 1023 is 3069 bytes, padded to 3072.
  const std::size_t stride = static_cast<std::size_t>(DibRowBytes(24, kWidth));
  test::BmpFields white;
  white.width = kWidth;
  white.height = kHeight;
  white.bitCount = 8;
  white.clrUsed = 2;
  // The stream uses entry 1 alone, so a 255 in the result can only be left over from the white
  // bitmap.
  white.table = {255, 255, 255, 0, 7, 8, 9, 0};
  white.pixels.assign(static_cast<std::size_t>(DibRowBytes(8, kWidth) * kHeight), 0);
  const PackedDib whiteDib = MakeDib(white);
  test::BmpFields rle = white;
  rle.compression = BI_RLE8;
  // Moves add up along a row: on the bottom row 3 pixels and a skip of 10 put the next run at
  // column 13. On row 7 the position is 3 + 30 = 33, then 255 three times and 200 bring it to 998,
  // where 25 of the 40 pixels still fit into 1023. The paint calls below repeat these positions.
  rle.pixels = {
      3, 1,           // bottom row: 3 pixels of index 1
      0, 2, 10, 0,    // 10 pixels skipped
      4, 1,           // 4 more
      0, 0,           // end of line
      0, 2, 0, 5,     // up 5 rows
      0, 3, 1, 1, 1, 0,  // 3 pixels stored as they are
      0, 2, 0, 1,     // up 1 row, still from pixel 3
      30, 1,          // 30 pixels
      0, 2, 255, 0, 0, 2, 255, 0, 0, 2, 255, 0, 0, 2, 200, 0,  // to pixel 998
      40, 1,          // runs past the right edge: 25 pixels drawn
      0, 1,           // end of bitmap
  };
  const PackedDib rleDib = MakeDib(rle);

  HDC screen = GetDC(nullptr);
  HBITMAP w = DrawPacked(screen, whiteDib);
  ASSERT_NE(w, nullptr);
  // The white bitmap must be gone before the next one is made, or its store would not be free to
  // serve again.
  EXPECT_TRUE(DeleteObject(w));
  HBITMAP b = DrawPacked(screen, rleDib);
  ASSERT_NE(b, nullptr);
  const std::optional<Bytes> pixels = ReadBack24(screen, b, kWidth, kHeight);
  EXPECT_TRUE(DeleteObject(b));
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(pixels.has_value());

  // Bottom row first, as the store holds them.
  Bytes expected(stride * kHeight, 0);
  // Paints `count` pixels of entry 1 from column `from` on, with row 0 at the bottom.
  const auto paint = [&](int y, int from, int count) {
    for (int x = from; x < from + count; ++x) {
      std::uint8_t* p = &expected[y * stride + 3 * x];
      p[0] = 7;
      p[1] = 8;
      p[2] = 9;
    }
  };
  paint(0, 0, 3);
  paint(0, 13, 4);
  paint(6, 0, 3);
  paint(7, 3, 30);
  paint(7, 998, 25);
  // Compares every byte, padding included, so leftovers at the end of a row count as well.
  EXPECT_EQ(*pixels, expected);
}

TEST_F(ScreenDeviceTest, SelectedObjectsAndStaleHandlesAreRefused) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HDC other = CreateCompatibleDC(screen);
  test::BmpFields f;
  f.pixels.assign(4, 0);
  const PackedDib dib = MakeDib(f);
  HBITMAP bitmap = DrawPacked(screen, dib);
  ASSERT_NE(bitmap, nullptr);
  // SelectObject returns what was selected before. It is kept because putting it back is how the
  // bitmap gets free of the context.
  HGDIOBJ original = SelectObject(memory, bitmap);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "a bitmap lives in one context at a time";
  EXPECT_FALSE(DeleteObject(bitmap));
  // A copy, since the call may write to the header while `dib` is const.
  Bytes info = dib.bytes;
  // Reading back is refused as well for as long as the bitmap is selected.
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, 1, nullptr, info.data(), DIB_RGB_COLORS), 0);
  // Once the first object is back in place the bitmap belongs to no context, and the deletion that
  // was just refused succeeds.
  EXPECT_EQ(SelectObject(memory, original), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "deleted twice";
  BITMAP bm;
  EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), 0);

  // A LOGPALETTE: version 0x0300 with its low byte first, a count of 2, then four bytes for each
  // entry.
  const std::uint8_t logPalette[4 + 8] = {0x00, 0x03, 2, 0, 1, 2, 3, 0, 4, 5, 6, 0};
  HPALETTE palette = CreatePalette(logPalette);
  ASSERT_NE(palette, nullptr);
  std::uint16_t entries = 0;
  // For a palette GetObject gives a 16-bit count of entries. The 2 returned here is the number of
  // bytes written; the 2 checked next is the number of entries.
  EXPECT_EQ(GetObjectA(palette, sizeof entries, &entries), 2);
  EXPECT_EQ(entries, 2);
  HPALETTE previous = SelectPalette(screen, palette, false);
  ASSERT_NE(previous, nullptr);
  EXPECT_NE(RealizePalette(screen), GDI_ERROR);
  EXPECT_FALSE(DeleteObject(palette)) << "still selected";
  EXPECT_EQ(SelectPalette(screen, previous, false), palette);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(SelectPalette(screen, palette, false), nullptr);

  // Well formed except for its version, 0x0200.
  const std::uint8_t badVersion[4 + 4] = {0x00, 0x02, 1, 0};
  EXPECT_EQ(CreatePalette(badVersion), nullptr);
  EXPECT_EQ(GetDC(reinterpret_cast<void*>(1)), nullptr) << "there are no windows";
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_FALSE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(screen)) << "the screen context is released, not deleted";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
}

TEST_F(ScreenDeviceTest, TheScreenContextIsSharedAndKeepsItsPaletteWhenReleased) {
  const std::uint8_t logPalette[4 + 4] = {0x00, 0x03, 1, 0, 1, 2, 3, 0};
  HPALETTE palette = CreatePalette(logPalette);
  ASSERT_NE(palette, nullptr);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDC(nullptr), screen) << "one screen context";
  // The first palette is kept, since the context needs it back before `palette` can be deleted.
  const HPALETTE original = SelectPalette(screen, palette, false);
  ASSERT_NE(original, nullptr);
  // There were two GetDC calls, so the first release leaves the context in use; the second ends it
  // and a third has nothing to release.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0) << "released as often as it was got";
  EXPECT_EQ(SelectPalette(screen, original, false), nullptr) << "not usable once released";
  EXPECT_FALSE(DeleteObject(palette)) << "still selected into the released screen context";

  screen = GetDC(nullptr);
  // Asks for the first call to fail, yet the original palette must go back. Code that cleans up
  // after an error depends on this: with its palette stuck in the screen context it could not
  // delete it.
  FailNthScreenDeviceCall(1);
  EXPECT_EQ(SelectPalette(screen, original, false), palette) << "putting the first palette back cannot fail";
  EXPECT_EQ(FailNthScreenDeviceCall(0), 0u);
  EXPECT_TRUE(DeleteObject(palette));
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace malvedon
