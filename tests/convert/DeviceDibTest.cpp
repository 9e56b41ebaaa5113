// Images are converted a strip of rows at a time, as many rows as fit the
// strip's bytes; whatever the strips, every kind of image must come out as
// the whole image converted at once does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "StripsAgainstWhole.h"
#include "TestFiles.h"

namespace malvedon {
namespace {

// The strips test::ExpectStripsAsWhole holds against the whole image.
void ExpectStripsAsWhole(const test::BmpFields& f, const std::string& what) {
  test::ExpectStripsAsWhole(DibBlock{test::MakePackedDib(f)}, what);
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
          ExpectStripsAsWhole(test::RandomBmpFields(random, kind.bitCount, kind.compression, width, height),
                              testing::PrintToString(kind.bitCount) + " bits, compression " +
                                  testing::PrintToString(kind.compression) + ", " + std::to_string(width) + " x " +
                                  std::to_string(height) + ", round " + std::to_string(round));
        }
      }
    }
  }
}

TEST(DeviceDib, SectionStripsAreSmallerOnlyWhileTheStripsAreTheUsualOnes) {
  // 3840 pixels of 32 bits: 15360 bytes a row.
  constexpr std::uint64_t kRowBytes = 15360;
  EXPECT_EQ(RowsPerStrip(2160, kRowBytes), static_cast<std::int64_t>(kStripBytes / kRowBytes));
  EXPECT_EQ(RowsPerSectionStrip(2160, kRowBytes), static_cast<std::int64_t>(kSectionStripBytes / kRowBytes));
  // A strip size set otherwise, as tests set it, serves both routes.
  for (const std::uint64_t bytes : {std::uint64_t{0}, kRowBytes, 3 * kRowBytes, 2 * kStripBytes}) {
    const test::StripBytesSetting strips(bytes);
    EXPECT_EQ(RowsPerSectionStrip(2160, kRowBytes), RowsPerStrip(2160, kRowBytes)) << bytes << " bytes";
  }
  EXPECT_EQ(RowsPerSectionStrip(3, kRowBytes), 3) << "no more rows than the image has";
}

}  // namespace
}  // namespace malvedon
