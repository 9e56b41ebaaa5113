// The picture of the change: the first image faded, changed pixels red by
// strength, every region outlined just outside its box.
#include "compare/Overlay.h"

#include <gtest/gtest.h>

#include "TestImages.h"

namespace malvedon {
namespace {

using test::Image;

constexpr int kWidth = 9;
constexpr int kHeight = 7;

// Pixel (x, y), y from the top, of a bottom-up 24-bit block.
std::uint8_t* At(Image& image, int x, int y) { return test::PixelAt(image, x, kHeight - 1 - y); }

TEST(Overlay, ChangesAreRedOutlinesBlueAndTheRestTheFadedFirstImage) {
  Image first = test::MakeImage(kWidth, kHeight, [](std::size_t i) { return static_cast<std::uint8_t>(i * 37); });
  Image difference = test::MakeFilledImage(kWidth, kHeight, 0);
  // A 2 × 2 region with a weak and a strong change, and one pixel in the
  // top-left corner whose outline the image edge cuts.
  for (const auto& [x, y, v] : {std::tuple{4, 3, 7}, {5, 3, 255}, {4, 4, 60}, {5, 4, 60}, {0, 0, 200}})
    std::fill(At(difference, x, y), At(difference, x, y) + 3, static_cast<std::uint8_t>(v));
  const ChangeMeasure measure{&*difference, nullptr, nullptr};
  const int tolerance = 21;  // 3 × 7 = 21 is no change
  const std::optional<ChangedAreas> areas = FindChangedAreas(measure, tolerance);
  ASSERT_TRUE(areas);
  ASSERT_EQ(areas->regions.size(), 2u);
  std::optional<DibBlock> drawn = DrawOverlay(*first, measure, tolerance, *areas);
  ASSERT_TRUE(drawn);
  Image overlay = std::move(drawn);

  auto changed = [&](int x, int y) { return At(difference, x, y)[0] * 3 > tolerance; };
  auto outlined = [&](int x, int y) {
    for (const ChangedRegion& r : areas->regions) {
      const bool onX = x >= r.box.x - 1 && x <= r.box.x + r.box.width;
      const bool onY = y >= r.box.y - 1 && y <= r.box.y + r.box.height;
      const bool inside = x >= r.box.x && x < r.box.x + r.box.width && y >= r.box.y && y < r.box.y + r.box.height;
      if (onX && onY && !inside) return true;
    }
    return false;
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      const std::uint8_t* p = At(overlay, x, y);
      const std::uint8_t* source = At(first, x, y);
      if (outlined(x, y)) {
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
      } else if (changed(x, y)) {
        EXPECT_GT(p[2] - std::max(p[0], p[1]), 100) << "red";
      } else {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], 255 - (255 - source[c]) * kOverlayKeptContrast / 100);
        EXPECT_LE(p[2] - std::max(p[0], p[1]), 255 * kOverlayKeptContrast / 100) << "never as red as a change";
      }
    }
  }
  // The larger the change, the redder.
  EXPECT_LT(At(overlay, 4, 4)[1], std::max(At(first, 4, 4)[1], std::uint8_t{1}));
  EXPECT_EQ(At(overlay, 5, 3)[2], 255);
  EXPECT_LE(At(overlay, 5, 3)[1], At(overlay, 4, 4)[1]);
}

TEST(Overlay, ImagesOfAnotherSizeGiveNone) {
  const Image first = test::MakeFilledImage(4, 3, 9);
  const Image other = test::MakeFilledImage(4, 4, 0);
  const ChangeMeasure measure{&*other, nullptr, nullptr};
  EXPECT_FALSE(DrawOverlay(*first, measure, 0, ChangedAreas{}));
}

}  // namespace
}  // namespace malvedon
