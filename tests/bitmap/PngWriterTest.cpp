// PNG files of 24-bit images, read back with zlib: the chunks, their CRCs
// and every pixel.
#include "bitmap/PngWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestImages.h"

namespace malvedon {
namespace {

TEST(PngWriter, EveryPixelComesBackTopRowFirstInRedGreenBlue) {
  // At each of these widths the DIB rows carry padding, 1 or 3 bytes, which must not reach the
  // PNG.
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {301, 211}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    // Values for successive indices differ by 7 or 8, so swapped channels or shifted pixels show.
    test::Image image = test::MakeImage(width, height, [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 5); });
    const std::optional<std::vector<std::uint8_t>> png = EncodePng(*image);
    ASSERT_TRUE(png);
    const test::DecodedPng d = test::DecodePng(*png);
    EXPECT_EQ(d.chunks.front(), "IHDR");
    EXPECT_EQ(d.chunks.back(), "IEND");
    EXPECT_EQ(d.width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(d.height, static_cast<std::uint32_t>(height));
    // After the width and height come bit depth 8, colour type 2 for RGB, and zero for
    // compression, filter and interlace methods.
    EXPECT_EQ(std::vector<std::uint8_t>(d.header.begin() + 8, d.header.end()),
              (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
    // A PNG line is one filter byte and the bare pixels: 10 bytes for width 3, where the DIB row
    // takes 12.
    const std::size_t line = 1 + 3 * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = d.scanlines.data() + static_cast<std::size_t>(y) * line;
      EXPECT_EQ(row[0], 0) << "filter type";
      for (int x = 0; x < width; ++x) {
        // The DIB stores its bottom row first and blue before red, so both the row and the channel
        // order are turned round here.
        const std::uint8_t* source = test::PixelAt(image, x, height - 1 - y);
        const std::uint8_t* pixel = row + 1 + 3 * x;
        ASSERT_EQ(pixel[0], source[2]);
        ASSERT_EQ(pixel[1], source[1]);
        ASSERT_EQ(pixel[2], source[0]);
      }
    }
  }
}

TEST(PngWriter, SavedWholeOrRefused) {
  const test::TempDir dir;
  test::Image image = test::MakeFilledImage(4, 4, 200);
  const std::string name = (dir.path / "out.png").string();
  std::string reason;
  ASSERT_EQ(SavePngFile(name, *image, &reason), 1) << reason;
  // The file must hold exactly what the encoder returns, with nothing before or after it.
  const std::vector<std::uint8_t> encoded = *EncodePng(*image);
  EXPECT_EQ(test::ReadFile(name), test::Bytes(encoded.begin(), encoded.end()));
  EXPECT_EQ(SavePngFile((dir.path / "missing" / "out.png").string(), *image, &reason), 0);
  EXPECT_EQ(reason, "No such file or directory");
  DibBlock notPixels = *test::MakeFilledImage(4, 4, 0);
  // Only the depth in the header changes while the pixel bytes stay, so the refusal rests on the
  // header.
  PutU16(notPixels.bytes.data() + kBiBitCountOffset, 8);
  EXPECT_FALSE(EncodePng(notPixels));
}

}  // namespace
}  // namespace malvedon
