// Where two images differ: changed pixels above the tolerance, grouped with
// their eight neighbours, boxes in top-down coordinates, largest first.
#include "compare/ChangedRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestImages.h"

namespace malvedon {
namespace {

using test::Image;
using test::MakeFilledImage;

// Sets pixel (x, y), y counted from the top, of a bottom-up image to
// `value` in every channel.
void Set(Image& image, int x, int y, std::uint8_t value, int height) {
  std::uint8_t* p = test::PixelAt(image, x, height - 1 - y);
  p[0] = p[1] = p[2] = value;
}

// A difference image drawn from rows of text: '.' no change, a digit d a
// change of 3 × 10 × d (every channel 10 × d).
Image Drawn(const std::vector<std::string>& rows) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows[0].size());
  Image image = MakeFilledImage(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (c != '.') Set(image, x, y, static_cast<std::uint8_t>(10 * (c - '0')), height);
    }
  }
  return image;
}

std::string Describe(const ChangedRegion& r) {
  return std::to_string(r.box.x) + "," + std::to_string(r.box.y) + " " + std::to_string(r.box.width) + "x" +
         std::to_string(r.box.height) + " n" + std::to_string(r.pixels) + " max" + std::to_string(r.largest);
}

std::vector<std::string> Regions(const Image& difference, int tolerance) {
  const std::optional<ChangedAreas> areas = FindChangedAreas(ChangeMeasure{&*difference, nullptr, nullptr}, tolerance);
  EXPECT_TRUE(areas.has_value());
  std::vector<std::string> out;
  if (areas) {
    for (const ChangedRegion& r : areas->regions) out.push_back(Describe(r));
  }
  return out;
}

TEST(ChangedRegions, TouchingPixelsGroupWithTheirEightNeighbours) {
  struct Case {
    std::vector<std::string> rows;
    int tolerance;
    std::vector<std::string> regions;
  };
  const Case cases[] = {
      {{"......", "......"}, 0, {}},
      {{"1.....", "......"}, 0, {"0,0 1x1 n1 max30"}},
      {{".....9", "......", "......"}, 0, {"5,0 1x1 n1 max270"}},  // top-right, top-down coordinates
      // Diagonal neighbours join; a gap of one pixel parts.
      {{"1.....", ".1....", "..1.1."}, 0, {"0,0 3x3 n3 max30", "4,2 1x1 n1 max30"}},
      {{"..1", ".1.", "1.."}, 0, {"0,0 3x3 n3 max30"}},
      // A U whose arms meet only on the last row: one group, merged late.
      {{"2...3", "2...3", "2...3", "22223"}, 0, {"0,0 5x4 n11 max90"}},
      // The merged group keeps the largest change of the one merged into it.
      {{"1...9", "1...9", "11111"}, 0, {"0,0 5x3 n9 max270"}},
      // A W: three arms joined below, with a later label merging twice.
      {{"1.1.1", "1.1.1", "11111"}, 0, {"0,0 5x3 n11 max30"}},
      // Most pixels first; equal counts from the top, then from the left.
      {{"..1.22", "....22", "1....."}, 0, {"4,0 2x2 n4 max60", "2,0 1x1 n1 max30", "0,2 1x1 n1 max30"}},
      // The tolerance: a change counts when it measures more.
      {{"1.2.3"}, 60, {"4,0 1x1 n1 max90"}},
      {{"1.2.3"}, 59, {"2,0 1x1 n1 max60", "4,0 1x1 n1 max90"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows));
    EXPECT_EQ(Regions(Drawn(c.rows), c.tolerance), c.regions);
  }
}

// Groups found by flooding from each changed pixel in turn, every pixel
// looked at: the plain way, against which the row-by-row grouping and its
// pass over unchanged runs are held.
std::vector<std::string> FloodedRegions(const Image& a, const Image& b, int width, int height, int tolerance) {
  std::vector<int> measure(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = test::PixelAt(const_cast<Image&>(a), x, height - 1 - y);
      const std::uint8_t* q = test::PixelAt(const_cast<Image&>(b), x, height - 1 - y);
      measure[static_cast<std::size_t>(y * width + x)] = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
    }
  }
  std::vector<bool> seen(measure.size());
  std::vector<ChangedRegion> regions;
  for (int start = 0; start < width * height; ++start) {
    if (seen[static_cast<std::size_t>(start)] || measure[static_cast<std::size_t>(start)] <= tolerance) continue;
    ChangedRegion r;
    std::int64_t left = width, right = -1, top = height, bottom = -1;
    std::vector<int> stack{start};
    seen[static_cast<std::size_t>(start)] = true;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % width, y = i / width;
      left = std::min<std::int64_t>(left, x), right = std::max<std::int64_t>(right, x);
      top = std::min<std::int64_t>(top, y), bottom = std::max<std::int64_t>(bottom, y);
      r.pixels += 1;
      r.largest = std::max(r.largest, measure[static_cast<std::size_t>(i)]);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const auto n = static_cast<std::size_t>(ny * width + nx);
          if (seen[n] || measure[n] <= tolerance) continue;
          seen[n] = true;
          stack.push_back(static_cast<int>(n));
        }
      }
    }
    r.box = PixelBox{left, top, right - left + 1, bottom - top + 1};
    regions.push_back(r);
  }
  std::sort(regions.begin(), regions.end(), [](const ChangedRegion& p, const ChangedRegion& q) {
    if (p.pixels != q.pixels) return p.pixels > q.pixels;
    if (p.box.y != q.box.y) return p.box.y < q.box.y;
    return p.box.x < q.box.x;
  });
  std::vector<std::string> out;
  for (const ChangedRegion& r : regions) out.push_back(Describe(r));
  return out;
}

TEST(ChangedRegions, RowGroupingFindsWhatFloodingFindsAtEveryRunEdge) {
  std::mt19937 random(7);
  for (const int width : {1, 2, 31, 32, 33, 63, 64, 65, 97}) {
    for (const int height : {1, 2, 5}) {
      for (const int tolerance : {0, 2, 30}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << ", tolerance " << tolerance);
        Image a = test::MakeImage(width, height, [&](std::size_t) { return static_cast<std::uint8_t>(random()); });
        Image b = a;
        // Sparse changes, some of them on both sides of every 32-pixel edge.
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const bool edge = x % 32 == 31 || x % 32 == 0;
            if (random() % (edge ? 3 : 9) != 0) continue;
            test::PixelAt(b, x, y)[random() % 3] ^= static_cast<std::uint8_t>(1 + random() % 40);
          }
        }
        const std::optional<ChangedAreas> areas = FindChangedAreas(ChangeMeasure{nullptr, &*a, &*b}, tolerance);
        ASSERT_TRUE(areas);
        std::vector<std::string> found;
        for (const ChangedRegion& r : areas->regions) found.push_back(Describe(r));
        EXPECT_EQ(found, FloodedRegions(a, b, width, height, tolerance));
        // The same change as a difference image: its bytes a third of the measure each.
        Image difference = test::MakeFilledImage(width, height, 0);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = test::PixelAt(a, x, y);
            const std::uint8_t* q = test::PixelAt(b, x, y);
            const int sum = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
            std::uint8_t* d = test::PixelAt(difference, x, y);
            d[0] = static_cast<std::uint8_t>(sum / 3);
            d[1] = static_cast<std::uint8_t>(sum / 3);
            d[2] = static_cast<std::uint8_t>(sum - 2 * (sum / 3));
          }
        }
        const std::optional<ChangedAreas> fromDifference =
            FindChangedAreas(ChangeMeasure{&*difference, nullptr, nullptr}, tolerance);
        ASSERT_TRUE(fromDifference);
        ASSERT_EQ(fromDifference->regions.size(), areas->regions.size());
        for (std::size_t i = 0; i < areas->regions.size(); ++i)
          EXPECT_EQ(Describe(fromDifference->regions[i]), Describe(areas->regions[i]));
      }
    }
  }
}

TEST(ChangedRegions, BoundsHoldEveryRegion) {
  const Image d = Drawn({"......", ".1....", "......", "....1.", "......"});
  const std::optional<ChangedAreas> areas = FindChangedAreas(ChangeMeasure{&*d, nullptr, nullptr}, 0);
  ASSERT_TRUE(areas && areas->bounds);
  EXPECT_EQ(areas->bounds->x, 1);
  EXPECT_EQ(areas->bounds->y, 1);
  EXPECT_EQ(areas->bounds->width, 4);
  EXPECT_EQ(areas->bounds->height, 3);
  const Image none = Drawn({"...", "..."});
  EXPECT_FALSE(FindChangedAreas(ChangeMeasure{&*none, nullptr, nullptr}, 0)->bounds.has_value());
}

TEST(ChangedRegions, RawDifferenceOfTwoImagesCountsEveryChannel) {
  Image a = MakeFilledImage(4, 3, 100);
  Image b = MakeFilledImage(4, 3, 100);
  test::PixelAt(b, 3, 0)[2] = 90;  // red, bottom-right: top-down row 2
  test::PixelAt(b, 0, 2)[0] = 103;
  test::PixelAt(b, 0, 2)[1] = 97;  // blue and green, top-left
  const std::optional<ChangedAreas> areas = FindChangedAreas(ChangeMeasure{nullptr, &*a, &*b}, 0);
  ASSERT_TRUE(areas);
  ASSERT_EQ(areas->regions.size(), 2u);
  EXPECT_EQ(Describe(areas->regions[0]), "0,0 1x1 n1 max6");
  EXPECT_EQ(Describe(areas->regions[1]), "3,2 1x1 n1 max10");
  EXPECT_EQ(FindChangedAreas(ChangeMeasure{nullptr, &*a, &*b}, 6)->regions.size(), 1u);
}

TEST(ChangedRegions, ImagesThatCannotBeReadGiveNone) {
  const Image a = MakeFilledImage(4, 3, 0);
  const Image wide = MakeFilledImage(5, 3, 0);
  const Image top = MakeFilledImage(4, 2, 0);
  EXPECT_FALSE(FindChangedAreas(ChangeMeasure{nullptr, &*a, &*wide}, 0));
  EXPECT_FALSE(FindChangedAreas(ChangeMeasure{nullptr, &*a, &*top}, 0));
  EXPECT_FALSE(FindChangedAreas(ChangeMeasure{nullptr, &*a, nullptr}, 0));
  DibBlock cut = *a;
  cut.bytes.resize(cut.bytes.size() - 1);
  EXPECT_FALSE(FindChangedAreas(ChangeMeasure{&cut, nullptr, nullptr}, 0));
}

}  // namespace
}  // namespace malvedon
