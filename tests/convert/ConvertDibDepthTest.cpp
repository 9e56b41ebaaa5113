// Conversion to 24 bits per pixel: which route each format takes, what the
// result looks like, who owns what afterwards, and that every device object
// and block is released whichever step fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "ConversionSamples.h"
#include "StripsAgainstWhole.h"
#include "TestFiles.h"
#include "bitmap/CreateBlankDib.h"
#include "bitmap/MemoryBlock.h"
#include "convert/ConvertDibDepth.h"
#include "platform/screen/ScreenDevice.h"

namespace malvedon {
namespace {

using test::Bytes;

using test::ExpectedPixels;
using test::ExpectedPixels16;
using test::Expect24BitBlock;
using test::ExpectNothingLeftOnTheDevice;
using test::kTwoColors;
using test::MakeBlock;
using test::Masks;
using test::Source;

TEST(ConvertDibDepth, EachFormatTakesItsRouteAndComesOutAs24Bits) {
  struct Case {
    const char* what;
    std::uint16_t bits;
    std::uint32_t compression;
    bool sections;  // else the device-bitmap route
  };
  const std::vector<Case> cases = {
      {"1 bit", 1, BI_RGB, false},
      {"4 bits", 4, BI_RGB, false},
      {"8 bits", 8, BI_RGB, false},
      {"run-length 8 bits", 8, BI_RLE8, false},
      {"run-length 4 bits", 4, BI_RLE4, false},
      {"16 bits read as 5-5-5", 16, BI_RGB, true},
      {"16-bit bit fields", 16, BI_BITFIELDS, false},
      {"32 bits", 32, BI_RGB, true},
      {"32-bit bit fields", 32, BI_BITFIELDS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DibBlock source = MakeBlock(Source(c.bits, c.compression));
    ResetScreenDeviceTallies();
    const std::optional<DibBlock> result = ConvertDibDepth(source, 24, BI_RGB);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(source.bytes.empty()) << "the source is released";
    Expect24BitBlock(*result, 3, 2, c.bits == 16 ? ExpectedPixels16() : ExpectedPixels());

    const ScreenDeviceCounts made = CountScreenDeviceObjects();
    EXPECT_EQ(made.dibSectionsMade, c.sections ? 2u : 0u);
    EXPECT_EQ(made.deviceBitmapsMade, c.sections ? 0u : 1u);
    // Selected and realized both for drawing and for reading back.
    EXPECT_EQ(made.palettesSelected, c.sections ? 0u : 2u);
    EXPECT_EQ(made.palettesRealized, c.sections ? 0u : 2u);
    ExpectNothingLeftOnTheDevice();
  }
}

TEST(ConvertDibDepth, PlanesAreTakenAsThePlatformTakesThem) {
  // No plane is refused on both routes, but a run-length stream is drawn
  // whatever its count; the DIB-section route (16 and 32 bits BI_RGB) takes
  // exactly one, while drawing a device bitmap takes any other count as one.
  struct Case {
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint16_t planes;
    bool converts;
  };
  const Case cases[] = {
      {8, BI_RGB, 0, false},   {8, BI_RGB, 1, true},   {8, BI_RGB, 2, true},   {8, BI_RGB, 65535, true},
      {32, BI_RGB, 0, false},  {32, BI_RGB, 1, true},  {32, BI_RGB, 2, false}, {16, BI_RGB, 3, false},
      {32, BI_BITFIELDS, 0, false}, {32, BI_BITFIELDS, 3, true},
      {8, BI_RLE8, 0, true},   {4, BI_RLE4, 0, true},  {4, BI_RLE4, 65535, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression << ", " << c.planes
                                    << " planes");
    test::BmpFields f = Source(c.bits, c.compression);
    f.planes = c.planes;
    DibBlock block = MakeBlock(f);
    test::BmpFields one = f;
    one.planes = 1;
    DibBlock reference = MakeBlock(one);
    const std::optional<DibBlock> converted = ConvertDibDepth(block, 24, BI_RGB);
    ASSERT_EQ(converted.has_value(), c.converts);
    if (c.converts) {
      const std::optional<DibBlock> expected = ConvertDibDepth(reference, 24, BI_RGB);
      ASSERT_TRUE(expected);
      EXPECT_EQ(converted->bytes, expected->bytes) << "drawn as one plane";
    }
  }
}

TEST(ConvertDibDepth, ImageWithoutPixelsComesOutAsOneBlackPixelFromTheDeviceBitmap) {
  // The device-bitmap route makes a 1 x 1 bitmap of a width or height of 0,
  // whatever the rest of the header says, unless it holds a JPEG or PNG
  // payload; a DIB section needs both dimensions positive.
  struct Case {
    std::uint16_t bits;
    std::uint32_t compression;
    std::int32_t width, height;
    bool converts;
  };
  const Case cases[] = {
      {8, BI_RGB, 0, 2, true},         {8, BI_RGB, 3, 0, true},         {8, BI_RLE8, 0, -2, true},
      {32, BI_BITFIELDS, 0, 0, true},  {2, BI_RGB, 0, 2, true},         {8, BI_ALPHABITFIELDS, 0, 2, true},
      {32, BI_RGB, 0, 2, false},       {16, BI_RGB, 3, 0, false},       {8, BI_JPEG, 0, 2, false},
      {8, BI_PNG, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression << ", " << c.width
                                    << " x " << c.height);
    test::BmpFields f = Source(c.bits == 2 ? 8 : c.bits, c.compression > BI_BITFIELDS ? BI_RGB : c.compression);
    f.bitCount = c.bits;
    f.compression = c.compression;
    f.width = c.width;
    f.height = c.height;
    DibBlock block = MakeBlock(f);
    const std::optional<DibBlock> converted = ConvertDibDepth(block, 24, BI_RGB);
    ASSERT_EQ(converted.has_value(), c.converts);
    if (c.converts) Expect24BitBlock(*converted, 1, 1, Bytes(4, 0));
  }
}

TEST(ConvertDibDepth, RunLengthStreamDeclaredPastTheFileEndReadsZerosThere) {
  // A 4 x 1 image whose stream the file cuts: decoded to its declared
  // length, zeros fill the command the end cuts (colour 0) and the zero pair
  // after it ends the line, which shows the row's open segment. Declared no
  // longer than the file, the segment stays open and is dropped.
  const Bytes white = {255, 255, 255};
  const Bytes c0 = {30, 20, 10};
  const Bytes black = {0, 0, 0};
  struct Case {
    const char* what;
    Bytes stream;
    std::uint32_t sizeImage;
    std::vector<const Bytes*> row;
  };
  const Case cases[] = {
      {"run, declared as stored", {3, 1}, 2, {&black, &black, &black, &black}},
      {"run, declared past the end", {3, 1}, 100, {&white, &white, &white, &black}},
      {"run's colour cut off", {3}, 100, {&c0, &c0, &c0, &black}},
      {"absolute run cut, declared as stored", {0, 3, 1, 1}, 4, {&black, &black, &black, &black}},
      {"absolute run cut, declared past the end", {0, 3, 1, 1}, 8, {&white, &white, &c0, &black}},
      {"cut after the escape", {2, 1, 0}, 3, {&black, &black, &black, &black}},
      {"cut after the escape, declared past the end", {2, 1, 0}, 4, {&white, &white, &black, &black}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BmpFields f;
    f.width = 4;
    f.height = 1;
    f.bitCount = 8;
    f.compression = BI_RLE8;
    f.clrUsed = 2;
    f.table = {30, 20, 10, 0, 255, 255, 255, 0};
    f.sizeImage = c.sizeImage;
    f.pixels = c.stream;
    std::optional<DibBlock> block = test::LoadBmpBytes(test::MakeBmpBytes(f));
    ASSERT_TRUE(block);
    const std::optional<DibBlock> converted = ConvertDibDepth(*block, 24, BI_RGB);
    ASSERT_TRUE(converted);
    Bytes expected;
    for (const Bytes* pixel : c.row) expected.insert(expected.end(), pixel->begin(), pixel->end());
    Expect24BitBlock(*converted, 4, 1, expected);
  }
}

TEST(ConvertDibDepth, ColorCountsPastSixteenBitsTakeTheWholeTable) {
  // biClrUsed is a 32-bit count: the table of a 4-bit image holds all 16
  // entries however large the count, and a bare DIB's pixels follow 256
  // entries, the most the platform reads.
  for (const std::uint32_t count : {0x10000u, 0x10003u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    test::BmpFields f;
    f.width = 2;
    f.height = 1;
    f.bitCount = 4;
    f.clrUsed = count;
    for (int i = 0; i < 256; ++i) f.table.insert(f.table.end(), {0, 0, static_cast<std::uint8_t>(10 * i), 0});
    f.pixels = {0x0F, 0, 0, 0};
    for (const bool fileHeader : {true, false}) {
      f.fileHeader = fileHeader;
      std::optional<DibBlock> block = test::LoadBmpBytes(test::MakeBmpBytes(f));
      ASSERT_TRUE(block);
      const std::optional<DibBlock> converted = ConvertDibDepth(*block, 24, BI_RGB);
      ASSERT_TRUE(converted);
      Expect24BitBlock(*converted, 2, 1, {0, 0, 0, 0, 0, 150, 0, 0});
    }
  }
}

TEST(ConvertDibDepth, MaskBitsAboveTheFirstGapAreIgnored) {
  // Each channel is the run of ones from the mask's lowest set bit: a mask
  // with gaps converts as that run alone would.
  struct Case {
    std::uint16_t bits;
    std::uint32_t gapped[3];
    std::uint32_t run[3];
  };
  const Case cases[] = {
      {32, {0xFF0F0000, 0x0000FF00, 0x000000FF}, {0x000F0000, 0x0000FF00, 0x000000FF}},
      {32, {0x80000001, 0x00FF0000, 0xE0000001}, {0x00000001, 0x00FF0000, 0x00000001}},
      {32, {0x00F0F0F0, 0x0F0F0F00, 0x000000FF}, {0x000000F0, 0x00000F00, 0x000000FF}},
      {16, {0xF00F, 0x07E0, 0x001F}, {0x000F, 0x07E0, 0x001F}},
      {16, {0xAAAA, 0x5555, 0x001F}, {0x0002, 0x0001, 0x001F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, red mask " << std::hex << c.gapped[0]);
    auto convert = [&](const std::uint32_t (&masks)[3]) {
      test::BmpFields f;
      f.width = 4;
      f.height = 3;
      f.bitCount = c.bits;
      f.compression = BI_BITFIELDS;
      f.masks = Masks(masks[0], masks[1], masks[2]);
      f.pixels = test::PatternBytes(static_cast<std::size_t>(DibRowBytes(c.bits, 4) * 3), 5);
      DibBlock block = MakeBlock(f);
      std::optional<DibBlock> converted = ConvertDibDepth(block, 24, BI_RGB);
      return converted ? converted->bytes : Bytes();
    };
    const Bytes gapped = convert(c.gapped);
    ASSERT_FALSE(gapped.empty());
    EXPECT_EQ(gapped, convert(c.run));
  }
  // One pixel worked out by hand: 0x12345678 with red 0xFF0F0000 is red
  // 0x4 of 4 bits (widened to 0x44), green 0x56, blue 0x78.
  test::BmpFields one;
  one.bitCount = 32;
  one.compression = BI_BITFIELDS;
  one.masks = Masks(0xFF0F0000, 0x0000FF00, 0x000000FF);
  one.pixels = {0x78, 0x56, 0x34, 0x12};
  DibBlock block = MakeBlock(one);
  const std::optional<DibBlock> converted = ConvertDibDepth(block, 24, BI_RGB);
  ASSERT_TRUE(converted);
  Expect24BitBlock(*converted, 1, 1, Bytes{0x78, 0x56, 0x44, 0});
}

TEST(ConvertDibDepth, ImagesOfManyStripsComeOutWhole) {
  // Both routes convert about a megabyte of source rows at a time: 600 x 900
  // pixels of 32 bits are three strips, the last a short one. On the
  // DIB-section route (BI_RGB) a pixel array shorter than the rows leaves
  // the rest black; the device-bitmap route (BI_BITFIELDS) takes whole rows.
  struct Case {
    std::uint32_t compression;
    std::uint32_t heldRows;
  };
  for (const Case c : {Case{BI_RGB, 900}, Case{BI_RGB, 500}, Case{BI_BITFIELDS, 900}}) {
    const std::uint32_t heldRows = c.heldRows;
    SCOPED_TRACE(testing::Message() << "compression " << c.compression << ", rows held " << heldRows);
    test::BmpFields f;
    f.width = 600;
    f.height = 900;
    f.bitCount = 32;
    if (c.compression == BI_BITFIELDS) {
      f.compression = BI_BITFIELDS;
      f.masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    }
    Bytes expected;
    for (std::uint32_t y = 0; y < 900; ++y) {
      for (std::uint32_t x = 0; x < 600; ++x) {
        const auto blue = static_cast<std::uint8_t>(x), green = static_cast<std::uint8_t>(y),
                   red = static_cast<std::uint8_t>(x + 3 * y);
        if (y < heldRows) f.pixels.insert(f.pixels.end(), {blue, green, red, 0x77});
        const bool held = y < heldRows;
        expected.insert(expected.end(), {held ? blue : std::uint8_t{0}, held ? green : std::uint8_t{0},
                                         held ? red : std::uint8_t{0}});
      }
    }
    DibBlock block = MakeBlock(f);
    const std::optional<DibBlock> converted = ConvertDibDepth(block, 24, BI_RGB);
    ASSERT_TRUE(converted);
    Expect24BitBlock(*converted, 600, 900, expected);
  }
}

TEST(ConvertDibDepth, SixteenBitMasksGiveEveryValueItsColour) {
  // All 65536 values, 256 x 256, under masks of every kind: each channel is
  // the run of ones from the mask's lowest set bit, its top 8 bits when
  // wider, widened by repeating its top bits when narrower.
  auto channel = [](std::uint32_t mask, std::uint32_t v) {
    const int lo = std::countr_zero(mask);
    const int span = std::countr_one(mask >> lo);
    const int bits = std::min(span, 8);
    const std::uint32_t value = (v >> (lo + span - bits)) & ((1u << bits) - 1);
    std::uint32_t x = value << (8 - bits);
    x |= x >> bits;
    return static_cast<std::uint8_t>(x);
  };
  struct Case {
    std::uint32_t red, green, blue;
  };
  for (const Case c : {Case{0xF800, 0x07E0, 0x001F}, Case{0x7C00, 0x03E0, 0x001F}, Case{0x0F00, 0x00F0, 0x000F},
                       Case{0xFFC0, 0x0038, 0x0007}, Case{0x8000, 0x6000, 0x1FFF}, Case{0x0C00, 0x0380, 0x007F},
                       Case{0xFFFF, 0xFFFF, 0x00FF}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.red << " " << c.green << " " << c.blue);
    test::BmpFields f;
    f.width = 256;
    f.height = 256;
    f.bitCount = 16;
    f.compression = BI_BITFIELDS;
    f.masks = Masks(c.red, c.green, c.blue);
    Bytes expected;
    for (std::uint32_t v = 0; v < 65536; ++v) {
      f.pixels.insert(f.pixels.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
      expected.insert(expected.end(), {channel(c.blue, v), channel(c.green, v), channel(c.red, v)});
    }
    DibBlock block = MakeBlock(f);
    const std::optional<DibBlock> converted = ConvertDibDepth(block, 24, BI_RGB);
    ASSERT_TRUE(converted);
    Expect24BitBlock(*converted, 256, 256, expected);
  }
}

TEST(ConvertDibDepth, FailureLeavesTheSourceAsItWas) {
  struct Case {
    const char* what;
    DibBlock source;
  };
  test::BmpFields twoBits = Source(8, BI_RGB);
  twoBits.bitCount = 2;
  test::BmpFields topDownRle = Source(8, BI_RLE8);
  topDownRle.height = -2;
  test::BmpFields zeroMask = Source(32, BI_BITFIELDS);
  zeroMask.masks = Masks(0xFF0000, 0, 0xFF);
  test::BmpFields topDown32 = Source(32, BI_RGB);
  topDown32.height = -2;
  test::BmpFields claimsTooMuch = Source(8, BI_RGB);
  claimsTooMuch.sizeImage = 9;  // one byte more than the block holds
  test::BmpFields rowsMissing = Source(8, BI_RGB);
  rowsMissing.pixels.resize(4);  // one row of two
  test::BmpFields sixtyFour = Source(32, BI_RGB);
  sixtyFour.bitCount = 64;
  std::vector<Case> cases;
  cases.push_back({"2 bits per pixel", MakeBlock(twoBits)});
  cases.push_back({"64 bits per pixel", MakeBlock(sixtyFour)});
  cases.push_back({"a top-down run-length image", MakeBlock(topDownRle)});
  cases.push_back({"a zero colour mask", MakeBlock(zeroMask)});
  cases.push_back({"a top-down image on the section route", MakeBlock(topDown32)});
  cases.push_back({"a pixel array past the block's end", MakeBlock(claimsTooMuch)});
  cases.push_back({"rows past the block's end", MakeBlock(rowsMissing)});
  cases.push_back({"a block shorter than a header", DibBlock{Bytes(39, 0)}});
  cases.push_back({"no block", DibBlock{}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = c.source.bytes;
    EXPECT_FALSE(ConvertDibDepth(c.source, 24, BI_RGB).has_value());
    EXPECT_EQ(c.source.bytes, before);
    ExpectNothingLeftOnTheDevice();
  }

  DibBlock fine = MakeBlock(Source(8, BI_RGB));
  const Bytes before = fine.bytes;
  EXPECT_FALSE(ConvertDibDepth(fine, 32, BI_RGB).has_value()) << "24 bits is the only target";
  EXPECT_EQ(fine.bytes, before);
}

TEST(ConvertDibDepth, VersionFiveMasksAfterTheHeaderAreUsed) {
  // A block made from a version-5 header keeps only the first 40 header
  // bytes and puts the masks after all 124.
  const DibBlock packed = MakeBlock(Source(32, BI_BITFIELDS));
  DibBlock source;
  source.bytes.assign(kV5HeaderBytes, 0);
  std::copy(packed.bytes.begin(), packed.bytes.begin() + kInfoHeaderBytes, source.bytes.begin());
  PutU32(source.bytes.data(), kV5HeaderBytes);
  source.bytes.insert(source.bytes.end(), packed.bytes.begin() + kInfoHeaderBytes, packed.bytes.end());
  const std::optional<DibBlock> result = ConvertDibDepth(source, 24, BI_RGB);
  ASSERT_TRUE(result.has_value());
  Expect24BitBlock(*result, 3, 2, ExpectedPixels());
}

TEST(ConvertDibDepth, EveryDeviceObjectAndBlockIsReleasedWhicheverStepFails) {
  const std::vector<test::BmpFields> sources = {Source(32, BI_RGB), Source(8, BI_RGB), Source(4, BI_RLE4),
                                                Source(16, BI_BITFIELDS)};
  for (const test::BmpFields& f : sources) {
    SCOPED_TRACE(std::to_string(f.bitCount) + " bits, compression " + std::to_string(f.compression));
    for (bool device : {true, false}) {
      SCOPED_TRACE(device ? "device call fails" : "allocation fails");
      for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE("failure " + std::to_string(n));
        DibBlock source = MakeBlock(f);
        const Bytes before = source.bytes;
        if (device) {
          FailNthScreenDeviceCall(n);
        } else {
          FailNthAllocation(n);
        }
        const std::optional<DibBlock> result = ConvertDibDepth(source, 24, BI_RGB);
        const std::uint64_t calls = device ? FailNthScreenDeviceCall(0) : FailNthAllocation(0);
        ExpectNothingLeftOnTheDevice();
        if (result) {
          EXPECT_TRUE(source.bytes.empty());
        } else {
          EXPECT_EQ(source.bytes, before);
        }
        if (n > calls) {
          // Nothing failed this time: the conversion must have worked.
          EXPECT_TRUE(result.has_value());
          break;
        }
        ASSERT_LT(n, 100u);
      }
    }
  }
}

TEST(ConvertDibDepth, CorruptedOrCutBlocksFailCleanly) {
  // Flip bits of every byte of small blocks and cut them at every length;
  // only a clean result or a clean failure is asked for (the sanitizers
  // watch the rest). The high halves of width and height are left alone:
  // flipping them only makes images large, and large images are covered
  // elsewhere. Flipped masks bring up the message box, which goes to a
  // captured standard error.
  // Every flipped or cut block also converts in strips of one row or a few
  // as it does whole.
  const std::vector<test::BmpFields> sources = {
      Source(1, BI_RGB),  Source(4, BI_RGB),  Source(8, BI_RGB),        Source(4, BI_RLE4),       Source(8, BI_RLE8),
      Source(16, BI_RGB), Source(32, BI_RGB), Source(16, BI_BITFIELDS), Source(32, BI_BITFIELDS)};
  const int noInput = open("/dev/null", O_RDONLY);
  ASSERT_GE(noInput, 0);
  for (const test::BmpFields& f : sources) {
    SCOPED_TRACE(std::to_string(f.bitCount) + " bits, compression " + std::to_string(f.compression));
    const DibBlock original = MakeBlock(f);
    test::CaptureStandardError(
        [&] {
          for (std::size_t at = 0; at < original.bytes.size(); ++at) {
            const bool sizeHighHalf = at == 6 || at == 7 || at == 10 || at == 11;
            for (std::uint8_t flip : {0x01, 0x10, 0x80}) {
              if (sizeHighHalf) break;
              DibBlock source = original;
              source.bytes[at] ^= flip;
              const Bytes before = source.bytes;
              const std::string what = "byte " + std::to_string(at) + " flipped by " + std::to_string(flip);
              test::ExpectStripsAsWhole(source, what);
              const std::optional<DibBlock> result = ConvertDibDepth(source, 24, BI_RGB);
              if (!result) {
                EXPECT_EQ(source.bytes, before) << what;
              }
            }
            DibBlock cut{Bytes(original.bytes.begin(), original.bytes.begin() + at)};
            test::ExpectStripsAsWhole(cut, "cut at " + std::to_string(at));
            const Bytes before = cut.bytes;
            if (!ConvertDibDepth(cut, 24, BI_RGB)) {
              EXPECT_EQ(cut.bytes, before) << "cut at " << at;
            }
          }
        },
        noInput);
    ExpectNothingLeftOnTheDevice();
  }
  close(noInput);
}

}  // namespace
}  // namespace malvedon
