/*
 * Checks the BMP loader by describing a file in BmpFields, turning it into bytes, loading those
 * and comparing the resulting block with one worked out by hand or with that of a twin file. The
 * expected block is a header, then masks or colour table, then the pixel array with no gap, its
 * rows bottom-up unless the image is run-length coded. Besides well-formed files, the tests feed
 * in cut, damaged and absurd ones, for which the loader must give a consistent block or none.
 * Several tests set switches for failing reads, early ends, refused allocations or the block
 * limit; these outlast a load, so they are put back before the next one.
 */
#include "bitmap/BmpReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "platform/format/AcceptedFormats.h"

namespace malvedon {
namespace {

using test::BmpFields;
using test::Bytes;
using test::HeaderOf;
using test::LoadBmpBytes;
using test::MakeBmpBytes;
using test::PatternBytes;

// Takes everything from the computed pixel offset to the end of the block, not just biSizeImage
// bytes, so a comparison with the expected pixels also fails when the block carries extra bytes at
// its end.
Bytes PixelsOfBlock(const DibBlock& block) {
  const std::uint64_t offset = DibPixelOffset(HeaderOf(block));
  return Bytes(block.bytes.begin() + static_cast<std::ptrdiff_t>(offset), block.bytes.end());
}

// The rows of `pixels` (each `rowBytes` long) in the opposite order.
Bytes ReversedRows(const Bytes& pixels, std::size_t rowBytes) {
  Bytes out;
  // Copies from the last row to the first: 36 bytes in rows of 12 give bytes 24 to 35, then 12 to
  // 23, then 0 to 11. The row length must not be 0, or the loop would not end, and the pixels
  // should be whole rows, since a remainder at the front is dropped.
  for (std::size_t end = pixels.size(); end >= rowBytes; end -= rowBytes)
    out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(end - rowBytes),
               pixels.begin() + static_cast<std::ptrdiff_t>(end));
  return out;
}

// What every block the loader yields must satisfy, whatever the file held:
// a header it reads with `options` (a core header widened to 40 bytes).
void ExpectConsistentBlock(const DibBlock& block, const std::string& context, const BmpReadOptions& options = {}) {
  SCOPED_TRACE(context);
  const std::optional<DibParts> parts = LocateDibParts(block);
  // Without parts there is no header to look at, so the remaining checks are skipped. The
  // assertion leaves this helper alone; the calling test goes on.
  ASSERT_TRUE(parts.has_value());
  const BITMAPINFOHEADER& h = parts->header;
  // The core size is excluded by name because a block that still had it would mean the header was
  // not widened.
  EXPECT_TRUE(h.biSize != kCoreHeaderBytes && HeaderRead(h.biSize, options.readV4Headers)) << h.biSize;
  EXPECT_LE(parts->pixelOffset + h.biSizeImage, block.bytes.size());
  // Run-length images are left out: they may keep a negative height, and the length of their
  // stream does not follow from width and height.
  if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
    EXPECT_GE(h.biHeight, 0);
    EXPECT_GE(static_cast<std::int64_t>(h.biSizeImage), DibStoredImageBytes(h));
  }
}

// Makes a 24-bit image whose pixels fill exactly the padded rows: 3 by 2 gives two rows of 12
// bytes. The height must not be negative here, because it is multiplied into the byte count; a
// test that wants a top-down image changes the height afterwards.
BmpFields Rgb24(int width, int height) {
  BmpFields f;
  f.width = width;
  f.height = height;
  f.pixels = PatternBytes(static_cast<std::size_t>(DibRowBytes(24, width) * height));
  return f;
}

TEST(BmpReader, ReadsTheFileAsWritten) {
  const BmpFields f = Rgb24(3, 2);
  const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
  ASSERT_TRUE(block);
  const BITMAPINFOHEADER h = HeaderOf(*block);
  EXPECT_EQ(h.biSize, kInfoHeaderBytes);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biBitCount, 24);
  // The fields leave biSizeImage to its default, yet the block states the real length: 9 bytes of
  // pixels per row are padded to 12, times two rows.
  EXPECT_EQ(h.biSizeImage, 24u);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(DibPixelOffset(h), 40u);
  EXPECT_EQ(block->bytes.size(), 40u + 24u);
  EXPECT_EQ(PixelsOfBlock(*block), f.pixels);
}

TEST(BmpReader, PixelsFollowHeaderAndTableWhenNoOffsetIsGiven) {
  // Bare DIBs and files with bfOffBits 0 carry their pixels straight after the
  // header and colour table; 16- and 32-bit BI_RGB images have no masks there.
  struct Case {
    std::uint16_t bits;
    std::uint32_t clrUsed;
    bool fileHeader;
    std::int64_t offBits;
  };
  for (const Case c : {Case{24, 0, false, -1}, Case{24, 0, true, 0}, Case{16, 0, false, -1},
                       Case{16, 0, true, 0}, Case{32, 0, false, -1}, Case{32, 0, true, 0},
                       Case{8, 3, false, -1}, Case{8, 3, true, 0}, Case{16, 0, true, -1},
                       Case{32, 0, true, -1}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, file header " << c.fileHeader
                                    << ", bfOffBits " << c.offBits);
    BmpFields f;
    f.width = 3;
    f.height = 2;
    f.bitCount = c.bits;
    f.clrUsed = c.clrUsed;
    f.table = PatternBytes(4 * c.clrUsed, 100);
    f.fileHeader = c.fileHeader;
    f.offBits = c.offBits;
    f.pixels = PatternBytes(static_cast<std::size_t>(DibRowBytes(c.bits, 3) * 2));
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    ASSERT_TRUE(block);
    // For the 8-bit cases three entries of four bytes put the pixels at 40 + 12 = 52. For the
    // others the table is empty and the offset is 40; a loader that expected 12 bytes of masks
    // there would lose the first pixels.
    EXPECT_EQ(DibPixelOffset(HeaderOf(*block)), 40u + f.table.size());
    EXPECT_EQ(PixelsOfBlock(*block), f.pixels);
  }
}

TEST(BmpReader, ReadsPixelsFromDeclaredOffset) {
  BmpFields f;
  f.width = 2;
  f.height = 2;
  f.bitCount = 8;
  f.clrUsed = 2;
  f.table = PatternBytes(8, 50);
  // These bytes lie between the table and the pixels in the file. Their value shows up in a
  // failure if the loader starts reading straight after the table.
  const Bytes gap(6, 0xEE);
  const Bytes pixels = PatternBytes(8);
  f.pixels = gap;
  f.pixels.insert(f.pixels.end(), pixels.begin(), pixels.end());
  // The offset counts from the start of the file: 14 + 40 + 8 bytes of table + 6 of gap = 68. In
  // the block the gap is gone and the pixels start at 48.
  f.offBits = kFileHeaderBytes + kInfoHeaderBytes + 8 + 6;
  const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
  ASSERT_TRUE(block);
  EXPECT_EQ(PixelsOfBlock(*block), pixels);
  EXPECT_TRUE(std::equal(f.table.begin(), f.table.end(), block->bytes.begin() + kInfoHeaderBytes));
}

TEST(BmpReader, PixelArrayCoversAllRowsAndWhatTheFileHolds) {
  // A width-3 row is 12 bytes and a width-5 row 16; the array is never
  // shorter than its rows, and a declared length past the end of the file is
  // cut to what the file holds. A run-length stream keeps the zeros past the
  // end that can still draw: the longest command (258 bytes) and an
  // end-of-line pair.
  struct Case {
    const char* what;
    int width, height;
    std::uint32_t compression;
    std::uint32_t sizeImage;
    std::size_t bytesInFile;
    std::uint32_t expected;
  };
  // For uncompressed images the expected length is the larger of the rows and the declared size
  // cut to the bytes held: 1000 declared with 44 held and 36 of rows gives 44, with 30 held it
  // gives 36. For run-length images it is the smaller of the declared size and the bytes held plus
  // 260, so 10 held bytes give 270 for a size of 1000 but 15 for a size of 15.
  for (const Case c : {
           Case{"size 0, width 3", 3, 2, BI_RGB, 0, 24, 24},
           Case{"size 0, width 5", 5, 2, BI_RGB, 0, 32, 32},
           Case{"size short of the rows", 3, 3, BI_RGB, 4, 36, 36},
           Case{"size short, file short too", 3, 3, BI_RGB, 4, 20, 36},
           Case{"size 0, file short", 3, 3, BI_RGB, 0, 20, 36},
           Case{"size past the end", 3, 3, BI_RGB, 1000, 44, 44},
           Case{"size past the end, file short", 3, 3, BI_RGB, 1000, 30, 36},
           Case{"run-length, size far past the end", 4, 2, BI_RLE8, 1000, 10, 270},
           Case{"run-length, size a little past the end", 4, 2, BI_RLE8, 15, 10, 15},
           Case{"run-length, size within the file", 4, 2, BI_RLE8, 6, 10, 6},
       }) {
    SCOPED_TRACE(c.what);
    BmpFields f;
    f.width = c.width;
    f.height = c.height;
    f.bitCount = c.compression == BI_RLE8 ? 8 : 24;
    f.clrUsed = c.compression == BI_RLE8 ? 2 : 0;
    f.table = PatternBytes(4 * f.clrUsed, 9);
    f.compression = c.compression;
    f.sizeImage = c.sizeImage;
    f.pixels = PatternBytes(c.bytesInFile);
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    ASSERT_TRUE(block);
    EXPECT_EQ(HeaderOf(*block).biSizeImage, c.expected);
    Bytes expected = f.pixels;
    // Works both ways: the stream with size 6 loses its last four bytes, and the one with size 270
    // gains 260 zeros.
    expected.resize(c.expected, 0);
    EXPECT_EQ(PixelsOfBlock(*block), expected);
  }
}

TEST(BmpReader, TurnsTopDownImagesBottomUp) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint32_t sizeImage;
  };
  // The sizes 36 and 24 are the exact lengths, three rows of 12 and three rows of 8, so the rows
  // are turned both with a declared length and with one worked out from the header.
  for (const Case c : {Case{24, BI_RGB, 0}, Case{24, BI_RGB, 36}, Case{8, BI_RGB, 0},
                       Case{32, BI_BITFIELDS, 0}, Case{16, BI_RGB, 24}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, biSizeImage " << c.sizeImage);
    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(c.bits, 3));
    BmpFields bottomUp;
    bottomUp.width = 3;
    bottomUp.height = 3;
    bottomUp.bitCount = c.bits;
    bottomUp.compression = c.compression;
    bottomUp.sizeImage = c.sizeImage;
    if (c.bits == 8) {
      bottomUp.clrUsed = 4;
      bottomUp.table = PatternBytes(16, 3);
    }
    // Little-endian masks for red 0x00FF0000, green 0x0000FF00 and blue 0x000000FF. They sit
    // between header and pixels, so turning the rows must leave them where they are.
    if (c.compression == BI_BITFIELDS) bottomUp.masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    bottomUp.pixels = PatternBytes(3 * rowBytes);
    BmpFields topDown = bottomUp;
    topDown.height = -3;
    // The same picture stored from the top: its first row in the file is the last row of the
    // bottom-up twin.
    topDown.pixels = ReversedRows(bottomUp.pixels, rowBytes);

    const std::optional<DibBlock> expected = LoadBmpBytes(MakeBmpBytes(bottomUp));
    const std::optional<DibBlock> turned = LoadBmpBytes(MakeBmpBytes(topDown));
    ASSERT_TRUE(expected);
    ASSERT_TRUE(turned);
    EXPECT_EQ(HeaderOf(*turned).biHeight, 3);
    // Compares whole blocks, so the header, the masks or table and the order of the rows must
    // agree with the bottom-up file, not just the pixels.
    EXPECT_EQ(turned->bytes, expected->bytes);
  }
}

TEST(BmpReader, KeepsRunLengthImagesTopDown) {
  // Rows of a run-length stream vary in length and cannot be swapped like fixed rows, so the
  // stream and its negative height stay as they are. Size 0 takes the 8 bytes up to the end of the
  // file; size 6 takes the first 6, without the end-of-bitmap pair.
  for (const std::uint32_t sizeImage : {0u, 6u}) {
    BmpFields f;
    f.width = 4;
    f.height = -2;
    f.bitCount = 8;
    f.compression = BI_RLE8;
    f.clrUsed = 2;
    f.table = PatternBytes(8, 1);
    f.sizeImage = sizeImage;
    f.pixels = {4, 1, 0, 0, 4, 0, 0, 1};  // two rows of four, then end of bitmap
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    ASSERT_TRUE(block) << "biSizeImage " << sizeImage;
    EXPECT_EQ(HeaderOf(*block).biHeight, -2);
    Bytes expected = f.pixels;
    if (sizeImage != 0) expected.resize(sizeImage);
    EXPECT_EQ(PixelsOfBlock(*block), expected);
  }
}

TEST(BmpReader, V5HeaderKeepsItsSizeAndTakesMasksFromItsOwnFields) {
  const Bytes masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  for (const bool fileHeader : {true, false}) {
    SCOPED_TRACE(fileHeader ? "with file header" : "bare");
    BmpFields f;
    f.headerSize = kV5HeaderBytes;
    f.width = 2;
    f.height = 2;
    f.bitCount = 32;
    f.compression = BI_BITFIELDS;
    f.masks = masks;  // into the header's mask fields; nothing follows the header
    f.fileHeader = fileHeader;
    f.pixels = PatternBytes(16);
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    ASSERT_TRUE(block);
    const BITMAPINFOHEADER h = HeaderOf(*block);
    EXPECT_EQ(h.biSize, kV5HeaderBytes);
    // The 124-byte header plus three masks of four bytes. The pixel offset counts the masks after
    // the header, although the file has them inside it.
    EXPECT_EQ(DibPixelOffset(h), 136u);
    // From byte 40 on the header is cleared, its own mask fields included, so the copy that
    // follows the header is the one place in the block where the masks are found.
    EXPECT_TRUE(std::all_of(block->bytes.begin() + 40, block->bytes.begin() + 124,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(Bytes(block->bytes.begin() + 124, block->bytes.begin() + 136), masks);
    EXPECT_EQ(PixelsOfBlock(*block), f.pixels);
  }

  // The same header size without BI_BITFIELDS: no masks are appended, so the pixels start right at
  // 124 instead of 136.
  BmpFields rgb = Rgb24(3, 2);
  rgb.headerSize = kV5HeaderBytes;
  const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(rgb));
  ASSERT_TRUE(block);
  EXPECT_EQ(HeaderOf(*block).biSize, kV5HeaderBytes);
  EXPECT_EQ(DibPixelOffset(HeaderOf(*block)), 124u);
  EXPECT_EQ(PixelsOfBlock(*block), rgb.pixels);
}

BmpReadOptions WithV4Headers() {
  BmpReadOptions options;
  options.readV4Headers = true;
  return options;
}

// Reads `bytes` with `options`; the block, and what the load found.
std::pair<std::optional<DibBlock>, BmpLoadInfo> LoadWithInfo(const Bytes& bytes, const BmpReadOptions& options) {
  BmpLoadInfo info;
  PlatformFile file;
  // When the bytes cannot be opened, the info keeps its initial values.
  if (!OpenMemoryForReading(bytes.data(), bytes.size(), file)) return {std::nullopt, info};
  std::optional<DibBlock> block = ReadBmpFile(file, &info, options);
  // The move is needed because a local named inside a braced return value would be copied, pixels
  // and all.
  return {std::move(block), info};
}

TEST(BmpReader, V4AndShorterVersionHeadersAreReadOnlyWhenAskedAndAsTheV5HeaderIs) {
  // Each image in a 52-, 56- and 108-byte header against its twin with a
  // 40-byte header: refused by default, and read with the option as a
  // 124-byte header is: the header keeps its size, its bytes past 40 are
  // zero (the masks, alpha mask and colour space fields are dropped), the
  // masks of BI_BITFIELDS come from its own fields and follow it, then the
  // table and the pixels, all as the twin's.
  struct Kind {
    const char* what;
    std::uint16_t bits;
    std::uint32_t compression;
    int height;
    bool fileHeader;
  };
  const Kind kinds[] = {
      {"1 bit", 1, BI_RGB, 3, true},           {"4 bits", 4, BI_RGB, 3, true},
      {"8 bits", 8, BI_RGB, 3, true},          {"8 bits, bare", 8, BI_RGB, 3, false},
      {"RLE4", 4, BI_RLE4, 3, true},           {"RLE8", 8, BI_RLE8, 3, true},
      {"16 bits", 16, BI_RGB, 3, true},        {"16 bits, masks", 16, BI_BITFIELDS, 3, true},
      {"24 bits", 24, BI_RGB, 3, true},        {"24 bits, top-down", 24, BI_RGB, -3, true},
      {"32 bits", 32, BI_RGB, 3, true},        {"32 bits, masks, bare", 32, BI_BITFIELDS, 3, false},
  };
  // A fixed seed gives the same images on each run, so a failure can be repeated.
  std::mt19937 random(108);
  for (const Kind& kind : kinds) {
    // The generator gets the height without its sign; the sign goes back in on the next line, so
    // the top-down kind has the same number of rows as its neighbours.
    BmpFields twin = test::RandomBmpFields(random, kind.bits, kind.compression, 5, std::abs(kind.height));
    twin.height = kind.height;
    twin.fileHeader = kind.fileHeader;
    const std::optional<DibBlock> twinBlock = LoadBmpBytes(MakeBmpBytes(twin));
    ASSERT_TRUE(twinBlock) << kind.what;
    for (const std::uint32_t size : {kV2HeaderBytes, kV3HeaderBytes, kV4HeaderBytes}) {
      SCOPED_TRACE(std::string(kind.what) + ", header of " + std::to_string(size) + " bytes");
      BmpFields f = twin;
      f.headerSize = size;
      // Masks in the header's fields, with an alpha mask where it has one;
      // an image without BI_BITFIELDS ignores them.
      f.masks = twin.masks.empty() ? PatternBytes(16, 60) : twin.masks;
      // Three colour masks take 12 bytes; the fourth, 0xFF000000, fills the alpha field of the
      // headers that have one. The expected block has no trace of it.
      if (f.masks.size() < 16) f.masks.insert(f.masks.end(), {0, 0, 0, 0xFF});
      Bytes file = MakeBmpBytes(f);
      // The colour space fields past the masks, not zero.
      const std::size_t header = kind.fileHeader ? kFileHeaderBytes : 0;
      // Runs for the 108-byte header alone, where it fills the 52 bytes from 56 on. If the loader
      // copied these fields instead of clearing them, the comparison below would fail.
      for (std::size_t at = header + kV3HeaderBytes; at < header + size; ++at)
        file[at] = static_cast<std::uint8_t>(at * 5 + 1);

      const auto [refused, info] = LoadWithInfo(file, BmpReadOptions());
      // The size is reported even though the file is refused, so a caller can say which header it
      // met.
      EXPECT_FALSE(refused);
      EXPECT_EQ(info.problem, BmpLoadProblem::kHeaderSize);
      EXPECT_EQ(info.headerSize, size);

      // The expected block is the twin's with the size field replaced and zeros put in after byte
      // 40: 12, 16 or 68 of them. What followed the twin's header, such as masks at 40, thereby
      // moves to 52, 56 or 108.
      Bytes expected = twinBlock->bytes;
      PutU32(expected.data() + kBiSizeOffset, size);
      expected.insert(expected.begin() + kInfoHeaderBytes, size - kInfoHeaderBytes, 0);
      const auto [block, readInfo] = LoadWithInfo(file, WithV4Headers());
      ASSERT_TRUE(block);
      EXPECT_EQ(readInfo.problem, BmpLoadProblem::kNone);
      EXPECT_EQ(readInfo.headerSize, size);
      EXPECT_EQ(block->bytes, expected);
    }
  }
}

TEST(BmpReader, OtherHeaderSizesStayRefusedWithTheOption) {
  // The OS/2 2.x header (64 bytes) is laid out otherwise; 0x1006C is 108 in
  // its low 16 bits only.
  for (const std::uint32_t size : {0u, 16u, 41u, 64u, 66u, 100u, 0x1006Cu}) {
    BmpFields f = Rgb24(2, 2);
    f.headerSize = size;
    // Both settings must refuse these sizes, which shows that the option adds particular sizes and
    // not a range: 100 lies between two accepted ones and is still turned down.
    for (const BmpReadOptions& options : {BmpReadOptions(), WithV4Headers()}) {
      const auto [block, info] = LoadWithInfo(MakeBmpBytes(f), options);
      EXPECT_FALSE(block) << size << (options.readV4Headers ? " with" : " without") << " the option";
      EXPECT_EQ(info.problem, BmpLoadProblem::kHeaderSize) << size;
    }
  }
  // A file that ends within its first 40 header bytes is refused for its
  // size, unless the size is one that would be read: then it is cut short.
  BmpFields v4 = Rgb24(2, 2);
  v4.headerSize = kV4HeaderBytes;
  Bytes cut = MakeBmpBytes(v4);
  // Leaves 30 header bytes: enough to hold the size field, too few for the 40 that are read first.
  // The two expectations below show that the verdict on the size comes before the one on the
  // length.
  cut.resize(kFileHeaderBytes + 30);
  EXPECT_EQ(LoadWithInfo(cut, BmpReadOptions()).second.problem, BmpLoadProblem::kHeaderSize);
  EXPECT_EQ(LoadWithInfo(cut, WithV4Headers()).second.problem, BmpLoadProblem::kHeaderCutShort);
}

// A core header has 16-bit dimensions, three-byte colours and no colour count. The loader must
// turn it into a 40-byte header, pad the colours to four bytes and fill in the count from the bit
// depth.
TEST(BmpReader, WidensCoreHeader) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t colors;
    bool fileHeader;
  };
  for (const Case c : {Case{8, 256, true}, Case{8, 256, false}, Case{1, 2, true},
                       Case{4, 16, false}, Case{24, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, file header " << c.fileHeader);
    BmpFields f;
    f.headerSize = kCoreHeaderBytes;
    f.width = 5;
    f.height = 3;
    f.bitCount = c.bits;
    f.fileHeader = c.fileHeader;
    f.table = PatternBytes(3 * c.colors, 77);
    // 40 bytes are read before the header kind is known: keep the file long.
    const std::size_t pixelBytes = static_cast<std::size_t>(DibRowBytes(c.bits, 5) * 3);
    // The 1-bit file needs it: 12 bytes of header, 6 of table and 12 of pixels make 30, which is
    // under 40. The 32 extra bytes must not reach the block, which the last comparison of this
    // test checks.
    f.pixels = PatternBytes(pixelBytes + 32);
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    ASSERT_TRUE(block);
    const BITMAPINFOHEADER h = HeaderOf(*block);
    EXPECT_EQ(h.biSize, kInfoHeaderBytes);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, BI_RGB);
    // The count comes from the bit depth, 256 for 8 bits and 0 for 24, since the file does not
    // state it.
    EXPECT_EQ(h.biClrUsed, c.colors);
    EXPECT_EQ(h.biClrImportant, c.colors);
    // With 256 colours the table grows from 768 bytes in the file to 1024 in the block, which puts
    // the pixels at 1064.
    ASSERT_EQ(DibPixelOffset(h), 40u + 4 * c.colors);
    for (std::uint32_t i = 0; i < c.colors; ++i) {
      // Entry i is read at 3 * i in the file and lands at 4 * i after the header, its fourth byte
      // zero; entry 2 goes from byte 6 to byte 8.
      const std::uint8_t* quad = &block->bytes[40 + 4 * i];
      ASSERT_EQ(Bytes(quad, quad + 4),
                (Bytes{f.table[3 * i], f.table[3 * i + 1], f.table[3 * i + 2], 0}))
          << "entry " << i;
    }
    EXPECT_EQ(PixelsOfBlock(*block), Bytes(f.pixels.begin(), f.pixels.begin() + pixelBytes));
  }
}

TEST(BmpReader, RefusesUnreadableFiles) {
  BmpFields coreShort;  // 12 + 4 bytes after the file header: under 40
  coreShort.headerSize = kCoreHeaderBytes;
  coreShort.pixels = PatternBytes(4);
  Bytes headerCut = MakeBmpBytes(Rgb24(1, 1));
  // One byte less than the 54 that the two headers need, so a check that is off by one would let
  // it through.
  headerCut.resize(kFileHeaderBytes + kInfoHeaderBytes - 1);

  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"empty file", {}},
      {"only a file header", Bytes(headerCut.begin(), headerCut.begin() + kFileHeaderBytes)},
      {"header cut short", headerCut},
      {"core header file under 40 bytes", MakeBmpBytes(coreShort)},
  };
  // 0x10028 and 0x1000C equal 40 and 12 in their low 16 bits, so the size must be compared in
  // full. The sizes 52, 56 and 108 are in the list because the default options do not read them.
  for (const std::uint32_t size : {0u, 16u, 41u, 52u, 56u, 64u, 66u, 108u, 0x10028u, 0x1000Cu}) {
    BmpFields f = Rgb24(2, 2);
    f.headerSize = size;
    cases.push_back({"header size", MakeBmpBytes(f)});
  }
  for (const Case& c : cases) {
    const std::optional<DibBlock> block = LoadBmpBytes(c.file);
    // The size field occupies bytes 14 to 17 of the file, so it is printed for files of at least
    // 18 bytes and shown as 0 for shorter ones.
    EXPECT_FALSE(block) << c.what << " (" << (c.file.size() > 17 ? GetU32(&c.file[14]) : 0) << ")";
  }
  EXPECT_FALSE(LoadBmpFile((test::SourceDir() / "no-such-file.bmp").string()));
}

TEST(BmpReader, ReadErrorMakesTheFileUnreadableUnlikeAnEarlyEnd) {
  // An 8-bit file: file header, info header, a 256-entry table, 4 × 4 pixels.
  BmpFields f;
  f.width = 4;
  f.height = 4;
  f.bitCount = 8;
  f.table = PatternBytes(1024);
  f.pixels = PatternBytes(16, 9);
  const Bytes file = MakeBmpBytes(f);
  // Reads fail in the signature, the file header, the info header, the
  // table and the pixel array.
  for (const std::int64_t budget : {0, 1, 10, 30, 500, 1078, 1085}) {
    FailReadsAfter(budget);
    const std::optional<DibBlock> block = LoadBmpBytes(file);
    // Put back before the result is checked, since the limit would otherwise hit the next load as
    // well.
    FailReadsAfter(-1);
    EXPECT_FALSE(block) << "reads fail after " << budget << " bytes";
  }
  // The same file cut in its pixel array reads as far as it goes.
  const std::optional<DibBlock> cut = LoadBmpBytes(Bytes(file.begin(), file.end() - 7));
  ASSERT_TRUE(cut);
  const Bytes pixels = PixelsOfBlock(*cut);
  EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 9), Bytes(f.pixels.begin(), f.pixels.begin() + 9));
  EXPECT_EQ(Bytes(pixels.begin() + 9, pixels.end()), Bytes(7, 0));
}

TEST(BmpReader, FileThatShrinksWhileReadIsReadAsTheFileCutThere) {
  // Whatever the length measured before the read, the bytes actually read
  // decide what is black and what the warning counts.
  struct Case {
    const char* what;
    BmpFields fields;
  };
  BmpFields rgb = Rgb24(5, 4);
  BmpFields rle;
  rle.width = 4;
  rle.height = 2;
  rle.bitCount = 8;
  rle.compression = BI_RLE8;
  rle.table = PatternBytes(1024);
  rle.pixels = {4, 7, 0, 0, 4, 9, 0, 1};
  for (const Case& c : {Case{"24-bit", rgb}, Case{"run-length", rle}}) {
    const Bytes file = MakeBmpBytes(c.fields);
    // Stops before the first pixel, inside the first row or run, and one byte short of the whole
    // array.
    for (const std::size_t kept : {std::size_t{0}, std::size_t{3}, c.fields.pixels.size() - 1}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << kept << " pixel bytes read");
      // Headers and table stay whole; for the 24-bit file with its 64 pixel bytes and 3 kept, the
      // cut lies 61 bytes before the end.
      const std::size_t cutAt = file.size() - c.fields.pixels.size() + kept;
      BmpLoadInfo cutInfo;
      const std::optional<DibBlock> cut = LoadBmpBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cutAt)), &cutInfo);
      // From here the full file is loaded, but its reads end at the same place as the cut file
      // does. The length seen beforehand is too large, and the result must not depend on it.
      EndReadsAfter(static_cast<std::int64_t>(cutAt));
      BmpLoadInfo shrunkInfo;
      const std::optional<DibBlock> shrunk = LoadBmpBytes(file, &shrunkInfo);
      EndReadsAfter(-1);
      ASSERT_TRUE(cut && shrunk);
      EXPECT_EQ(shrunk->bytes, cut->bytes);
      // The missing count must follow the bytes read as well; taken from the measured length it
      // would be 0 for the full file and differ from that of the cut one.
      EXPECT_EQ(shrunkInfo.missingPixelBytes, cutInfo.missingPixelBytes);
      EXPECT_GT(shrunkInfo.missingPixelBytes, 0u);
    }
  }
}

TEST(BmpReader, EarlyEndIsBlackEvenInAReusedBlock) {
  // A large block given back is kept and serves the next block of its size
  // without being cleared: the pixels a cut file does not hold must still
  // come out black, not as what the last block held.
  BmpFields f = Rgb24(1000, 700);
  const std::size_t held = 1000;
  const std::uint64_t blockBytes = kInfoHeaderBytes + f.pixels.size();
  {
    // Filled and given back at once at the end of this scope. Its size has to equal that of the
    // block loaded below, 40 + 2100000 bytes, or the memory would not be the one used again.
    Bytes junk(blockBytes, 0xAB);
  }
  const Bytes file = MakeBmpBytes(f);
  const std::optional<DibBlock> block =
      LoadBmpBytes(Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(f.pixels.size() - held)));
  ASSERT_TRUE(block);
  // If the sizes differed, the check for black would prove nothing about reused memory, so the
  // test stops here.
  ASSERT_EQ(block->bytes.size(), blockBytes);
  const Bytes pixels = PixelsOfBlock(*block);
  EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + held), Bytes(f.pixels.begin(), f.pixels.begin() + held));
  // Counts zeros over the whole rest of the array: a single 0xAB left from the earlier contents
  // makes the count too small.
  EXPECT_EQ(std::count(pixels.begin() + held, pixels.end(), 0), static_cast<std::ptrdiff_t>(pixels.size() - held));
}

TEST(BmpReader, LoadInfoTellsWhatTheFileHeldAndWhyItWasNotRead) {
  const test::TempDir dir;
  // Goes through a real file, overwritten on each call, and checks in passing that a block is
  // returned exactly when no problem is reported.
  auto load = [&](const Bytes& bytes) {
    test::WriteFile(dir.path / "f.bmp", bytes);
    BmpLoadInfo info;
    const bool loaded = LoadBmpFile((dir.path / "f.bmp").string(), &info).has_value();
    EXPECT_EQ(loaded, info.problem == BmpLoadProblem::kNone);
    return info;
  };
  BmpFields v4;
  v4.headerSize = 108;
  EXPECT_EQ(load(MakeBmpBytes(v4)).problem, BmpLoadProblem::kHeaderSize);
  EXPECT_EQ(load(MakeBmpBytes(v4)).headerSize, 108u);
  // Sixteen bytes of a PNG file: enough for the loader to record the first eight, by which a
  // caller can tell what the file is, and without the BMP signature.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const BmpLoadInfo pngInfo = load(png);
  EXPECT_FALSE(pngInfo.hasSignature);
  EXPECT_EQ(Bytes(pngInfo.leadingBytes, pngInfo.leadingBytes + 8), Bytes(png.begin(), png.begin() + 8));
  EXPECT_EQ(load(Bytes()).leadingCount, 0u);
  const Bytes whole = MakeBmpBytes(BmpFields());
  // Thirty bytes are the file header and 16 bytes of the info header, so the size is read as 40
  // and the fault is the missing rest.
  EXPECT_EQ(load(Bytes(whole.begin(), whole.begin() + 30)).problem, BmpLoadProblem::kHeaderCutShort);

  BmpFields shortPixels;
  shortPixels.width = 4;
  shortPixels.height = -3;
  // Three rows of 12 bytes are declared and 20 bytes are there, so 16 are reported missing. The
  // negative height counts as three rows but is passed on with its sign.
  shortPixels.pixels = PatternBytes(20);  // of 36
  const BmpLoadInfo cut = load(MakeBmpBytes(shortPixels));
  EXPECT_TRUE(cut.headerRead);
  EXPECT_TRUE(cut.hasSignature);
  EXPECT_EQ(cut.missingPixelBytes, 16u);
  EXPECT_EQ(cut.height, -3) << "the height as the file gives it";
  EXPECT_EQ(cut.headerSize, kInfoHeaderBytes);
  BmpFields core;
  core.headerSize = kCoreHeaderBytes;
  core.width = 4;
  core.height = 4;
  core.pixels = PatternBytes(48);
  const BmpLoadInfo coreInfo = load(MakeBmpBytes(core));
  // The info describes the file, so it gives 12 here although the block itself has a header of 40
  // bytes.
  EXPECT_EQ(coreInfo.headerSize, kCoreHeaderBytes);
  EXPECT_EQ(coreInfo.width, 4);
  EXPECT_EQ(coreInfo.missingPixelBytes, 0u);

  BmpLoadInfo missing;
  EXPECT_FALSE(LoadBmpFile((dir.path / "none.bmp").string(), &missing));
  EXPECT_EQ(missing.problem, BmpLoadProblem::kCannotOpen);
  EXPECT_EQ(missing.systemError, ENOENT);
}

TEST(BmpReader, FailedAllocationMakesTheFileUnreadable) {
  const Bytes file = MakeBmpBytes(Rgb24(3, 2));
  // The file is built before the switch is set, so the allocations counted are those of the load.
  // The first and the second are refused in turn.
  for (const std::uint64_t failing : {1u, 2u}) {
    FailNthAllocation(failing);
    const std::optional<DibBlock> block = LoadBmpBytes(file);
    FailNthAllocation(0);
    EXPECT_FALSE(block) << "allocation " << failing << " refused";
  }
  // A load without a refusal succeeds again, so the failed ones left nothing behind that hinders
  // later loads.
  EXPECT_TRUE(LoadBmpBytes(file));
}

// A gate that notes the blocks it is asked about and answers as told.
struct NotingGate final : PixelArrayGate {
  bool admit = true;
  std::vector<std::uint64_t> asked;
  // The size passed in is that of the whole block, headers included. Calls add up in the list, so
  // a test that uses the gate again clears it first.
  bool AdmitPixelArray(const BITMAPINFOHEADER&, std::uint64_t blockBytes) override {
    asked.push_back(blockBytes);
    return admit;
  }
};

// Loads with default options through the caller's gate. The info belongs to the caller as well, so
// that a refusal can be looked into after the call.
std::optional<DibBlock> ReadThroughGate(const Bytes& bytes, BmpLoadInfo& info, PixelArrayGate& gate) {
  PlatformFile file;
  if (!OpenMemoryForReading(bytes.data(), bytes.size(), file)) return std::nullopt;
  return ReadBmpFile(file, &info, {}, &gate);
}

TEST(BmpReader, TheGateWeighsTheBlockOfThePixelArrayBeforeItIsTaken) {
  BmpFields shortRows = Rgb24(5, 4);
  shortRows.pixels.resize(7);  // the rows are read whole all the same
  BmpFields rle;
  rle.width = 4;
  rle.height = 2;
  rle.bitCount = 8;
  rle.compression = BI_RLE8;
  rle.clrUsed = 2;
  rle.table = PatternBytes(8, 2);
  rle.pixels = {4, 1, 0, 0, 4, 0, 0, 1};
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"24-bit", MakeBmpBytes(Rgb24(3, 2))},
      {"rows cut short", MakeBmpBytes(shortRows)},
      {"run-length", MakeBmpBytes(rle)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotingGate gate;
    BmpLoadInfo info;
    // The call returns the number of allocations since the one before and starts the count anew.
    // This first call discards what building the files added.
    FailNthAllocation(0);
    const std::optional<DibBlock> block = ReadThroughGate(c.file, info, gate);
    const std::uint64_t admittedAllocations = FailNthAllocation(0);
    ASSERT_TRUE(block);
    // The braces make a list with one element, so the test demands a single question with that
    // size. For the rows cut short it is 40 + 64 bytes, although the file holds 7 pixel bytes.
    EXPECT_EQ(gate.asked, std::vector<std::uint64_t>{block->bytes.size()}) << "asked once, for the block as read";
    EXPECT_EQ(info.blockBytes, block->bytes.size());

    gate.admit = false;
    gate.asked.clear();
    EXPECT_FALSE(ReadThroughGate(c.file, info, gate));
    // The count restarted after the admitted load, so it covers the refused one. Being smaller, it
    // shows that the gate was asked before the memory was taken and not afterwards.
    EXPECT_LT(FailNthAllocation(0), admittedAllocations) << "the pixel array is not allocated";
    // A refusal by the gate is reported in the same way as a failed allocation.
    EXPECT_EQ(info.problem, BmpLoadProblem::kOutOfMemory);
    EXPECT_EQ(gate.asked.size(), 1u);
  }
}

TEST(BmpReader, APixelArrayOverTheBlockLimitSaysHowLargeItIs) {
  BmpFields wide;
  wide.width = 20000;
  wide.height = 20000;  // 1.2 GB of rows, none of them in the file
  const Bytes file = MakeBmpBytes(wide);
  NotingGate gate;
  BmpLoadInfo info;
  EXPECT_FALSE(ReadThroughGate(file, info, gate));
  EXPECT_EQ(info.problem, BmpLoadProblem::kOverBlockLimit);
  // Rows of 20000 pixels take 60000 bytes without padding. The product, 1200000000, still fits 32
  // unsigned bits, so it does not wrap before the header size is added.
  EXPECT_EQ(info.blockBytes, kInfoHeaderBytes + 60000u * 20000u);
  EXPECT_TRUE(gate.asked.empty()) << "no memory could hold it: the limit says no first";

  // Twenty rows of 60 bytes and the header make 1240 bytes, over the lowered limit of 1000. The
  // old limit is kept and put back at the end, because later loads depend on it.
  const std::uint64_t previous = SetMaxBlockBytes(1000);
  EXPECT_FALSE(ReadThroughGate(MakeBmpBytes(Rgb24(20, 20)), info, gate));
  EXPECT_EQ(info.problem, BmpLoadProblem::kOverBlockLimit);
  SetMaxBlockBytes(previous);
}

TEST(BmpReader, AbsurdHeaderFieldsGiveNoneOrASmallBlock) {
  // Whether a case loads depends on the block it would need, not on how odd the field is. A bit
  // count of 65535 at width 2 makes rows of 16384 bytes, small enough to load; at width 2^31-1 it
  // does not. A height of INT32_MIN has no positive counterpart in 32 bits, so it is refused even
  // with width 0.
  enum Outcome { kNone, kLoads };
  struct Case {
    const char* what;
    void (*patch)(BmpFields&);
    Outcome outcome;
  };
  const Case cases[] = {
      {"width 2^31-1", [](BmpFields& f) { f.width = INT32_MAX; }, kNone},
      {"height 2^31-1", [](BmpFields& f) { f.height = INT32_MAX; }, kNone},
      {"height INT32_MIN", [](BmpFields& f) { f.height = INT32_MIN; }, kNone},
      {"height INT32_MIN with a size", [](BmpFields& f) { f.height = INT32_MIN; f.sizeImage = 16; }, kNone},
      {"width INT32_MIN", [](BmpFields& f) { f.width = INT32_MIN; }, kNone},
      {"width 0, height INT32_MIN", [](BmpFields& f) { f.width = 0; f.height = INT32_MIN; }, kNone},
      {"width and height 2^31-1", [](BmpFields& f) { f.width = f.height = INT32_MAX; }, kNone},
      {"biSizeImage 0xFFFFFFFF", [](BmpFields& f) { f.sizeImage = 0xFFFFFFFF; }, kLoads},
      {"bit count 65535", [](BmpFields& f) { f.bitCount = 65535; }, kLoads},
      {"bit count 65535, width 2^31-1", [](BmpFields& f) { f.bitCount = 65535; f.width = INT32_MAX; }, kNone},
      {"biClrUsed 0xFFFFFFFF", [](BmpFields& f) { f.clrUsed = 0xFFFFFFFF; }, kLoads},
      {"bfOffBits 0xFFFFFFFF", [](BmpFields& f) { f.offBits = 0xFFFFFFFF; }, kLoads},
      {"run-length, height 2^31-1, biSizeImage 0xFFFFFFFF",
       [](BmpFields& f) {
         // The array of a run-length image follows the bytes the file holds, not the height, so
         // this one stays small in spite of both fields.
         f.compression = BI_RLE8;
         f.height = INT32_MAX;
         f.sizeImage = 0xFFFFFFFF;
       },
       kLoads},
      {"everything at once",
       [](BmpFields& f) {
         f.width = f.height = INT32_MAX;
         f.bitCount = 65535;
         f.sizeImage = 0xFFFFFFFF;
         f.clrUsed = 0xFFFFFFFF;
       },
       kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmpFields f = Rgb24(2, 2);
    // The pixels were made before the patch and stay at 16 bytes, so even the largest dimensions
    // cost nothing when the file is built.
    c.patch(f);
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    EXPECT_EQ(block.has_value(), c.outcome == kLoads);
    if (!block) continue;
    // A limit of 1 MiB: a block that trusted a declared size of 0xFFFFFFFF would be far above it.
    EXPECT_LE(block->bytes.size(), 1u << 20);
    ExpectConsistentBlock(*block, c.what);
  }
}

// Small valid files of each kind the loader tells apart.
std::vector<std::pair<std::string, Bytes>> SweepBases() {
  // The files are kept tiny because the sweep loads one about ten times for each of its bytes; the
  // 24-bit file of 78 bytes alone means some 780 loads.
  std::vector<std::pair<std::string, Bytes>> bases;
  bases.emplace_back("24-bit", MakeBmpBytes(Rgb24(3, 2)));

  BmpFields pal = Rgb24(2, 2);
  pal.bitCount = 8;
  pal.clrUsed = 3;
  pal.table = PatternBytes(12, 5);
  pal.pixels = PatternBytes(8);
  bases.emplace_back("8-bit", MakeBmpBytes(pal));

  BmpFields v5 = Rgb24(2, 2);
  v5.headerSize = kV5HeaderBytes;
  v5.bitCount = 32;
  v5.compression = BI_BITFIELDS;
  v5.masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  v5.pixels = PatternBytes(16);
  bases.emplace_back("124-byte bitfields", MakeBmpBytes(v5));

  BmpFields core = Rgb24(3, 2);
  core.headerSize = kCoreHeaderBytes;
  core.bitCount = 4;
  // Sixteen colours of three bytes, as a 4-bit core header implies; the two rows of three pixels
  // take 4 bytes each.
  core.table = PatternBytes(48, 8);
  core.pixels = PatternBytes(8);
  bases.emplace_back("core 4-bit", MakeBmpBytes(core));

  BmpFields rle;
  rle.width = 4;
  rle.height = -2;
  rle.bitCount = 8;
  rle.compression = BI_RLE8;
  rle.clrUsed = 2;
  rle.table = PatternBytes(8, 2);
  rle.pixels = {4, 1, 0, 0, 4, 0, 0, 1};
  bases.emplace_back("top-down run-length", MakeBmpBytes(rle));

  BmpFields bare = Rgb24(2, 2);
  bare.bitCount = 16;
  bare.fileHeader = false;
  bare.pixels = PatternBytes(8);
  bases.emplace_back("bare 16-bit", MakeBmpBytes(bare));

  // This file and the 56-byte one load with the option alone, so they bring the sweep to damage in
  // headers that the default refuses.
  BmpFields v4 = pal;
  v4.headerSize = kV4HeaderBytes;
  bases.emplace_back("108-byte 8-bit", MakeBmpBytes(v4));

  BmpFields v3 = v5;
  v3.headerSize = kV3HeaderBytes;
  // The alpha mask fills the last four bytes of the 56-byte header, from 52 to 55.
  v3.masks.insert(v3.masks.end(), {0, 0, 0, 0xFF});
  bases.emplace_back("56-byte bitfields", MakeBmpBytes(v3));
  return bases;
}

// Reads `file` without and with the option: each block consistent, and a
// file read without the option read alike with it.
void ExpectConsistentWithAndWithoutOption(const Bytes& file, const std::string& context) {
  const std::optional<DibBlock> plain = LoadBmpBytes(file);
  const std::optional<DibBlock> withV4 = LoadBmpBytes(file, nullptr, WithV4Headers());
  if (plain) ExpectConsistentBlock(*plain, context);
  if (withV4) ExpectConsistentBlock(*withV4, context + ", with the option", WithV4Headers());
  // The reverse is allowed: a file refused without the option may load with it. Where both load,
  // the option must not change a single byte.
  if (plain) {
    ASSERT_TRUE(withV4) << context;
    EXPECT_EQ(withV4->bytes, plain->bytes) << context;
  }
}

TEST(BmpReader, CorruptedFilesGiveAConsistentBlockOrNone) {
  // A byte of 0x28 becomes 0xD7, 0x29, 0x00 and 0x80 in turn. A first number other than 0 is
  // applied by xor; otherwise the second one replaces the byte, which may leave it as it was.
  const std::uint8_t patterns[][2] = {{0xFF, 0}, {0x01, 0}, {0, 0x00}, {0, 0x80}};  // xor, or set
  for (const auto& [name, original] : SweepBases()) {
    // The undamaged file must load first, with the option as some of them need it; otherwise the
    // sweep could pass on a file that is refused from the start.
    ASSERT_TRUE(LoadBmpBytes(original, nullptr, WithV4Headers())) << name;
    // Tries the lengths from 0 up to one byte short, so the end falls once at each place in the
    // headers, the table and the pixels.
    for (std::size_t length = 0; length < original.size(); ++length) {
      const Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
      ExpectConsistentWithAndWithoutOption(cut, name + " cut at " + std::to_string(length));
    }
    for (std::size_t at = 0; at < original.size(); ++at) {
      for (const auto& pattern : patterns) {
        Bytes damaged = original;
        damaged[at] = pattern[0] != 0 ? damaged[at] ^ pattern[0] : pattern[1];
        ExpectConsistentWithAndWithoutOption(damaged, name + " byte " + std::to_string(at) + " changed");
      }
    }
  }
}

TEST(BmpReader, BadSuiteFilesLoadOrFailCleanly) {
  MALVEDON_NEED_SUITE();
  const std::filesystem::path folder = test::SuiteDir() / "b";
  // Pixel-array length kept, or -1 for an unreadable file. A bit count of
  // 30000 makes the declared rows 30 MB long; they are zero-filled.
  const std::map<std::string, std::int64_t> expected = {
      {"badbitcount.bmp", 30480128}, {"badbitssize.bmp", 1024},    {"baddens1.bmp", 1024},
      {"baddens2.bmp", 1024},       {"badfilesize.bmp", 1024},    {"badheadersize.bmp", -1},
      {"badpalettesize.bmp", 8192}, {"badplanes.bmp", 1024},      {"badrle.bmp", 8146},
      {"badrle4.bmp", 4220},        {"badrle4bis.bmp", 4220},     {"badrle4ter.bmp", 4220},
      {"badrlebis.bmp", 8146},      {"badrleter.bmp", 8146},      {"badwidth.bmp", 1024},
      {"pal8badindex.bmp", 8192},   {"reallybig.bmp", -1},        {"rgb16-880.bmp", 16384},
      {"rletopdown.bmp", 7726},     {"shortfile.bmp", 1024},
  };
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::optional<DibBlock> block = LoadBmpFile(entry.path().string());
    if (block) ExpectConsistentBlock(*block, name);
    const auto it = expected.find(name);
    // A file that the table does not list is still held to the consistency check above, but no
    // length is expected of it.
    if (it == expected.end()) continue;
    ++seen;
    EXPECT_EQ(block ? static_cast<std::int64_t>(HeaderOf(*block).biSizeImage) : -1, it->second);
  }
  // Catches listed files that are absent from the folder, which the loop by itself would pass over
  // in silence.
  EXPECT_EQ(seen, expected.size());
}

}  // namespace
}  // namespace malvedon
