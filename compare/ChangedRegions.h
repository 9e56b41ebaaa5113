// Where two images differ: the pixels whose change measures more than a
// tolerance, the box around them, and the groups of touching ones
// (8-neighbourhood), in top-down coordinates as image viewers show them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bitmap/DibBlock.h"

namespace malvedon {

// The measure of each pixel's change, read from one of two sources: the
// blue + green + red sum of a filtered difference image, or, without one, the
// raw |Δblue| + |Δgreen| + |Δred| of two images.
struct ChangeMeasure {
  const DibBlock* difference = nullptr;  // when given, the source
  const DibBlock* first = nullptr;
  const DibBlock* second = nullptr;
};

// The measure's images as rows: width and height (positive, the same for
// every image read), and where each image's rows lie.
struct ChangeRows {
  std::int64_t width = 0;
  std::int64_t height = 0;
  const std::uint8_t* rows[2] = {nullptr, nullptr};  // the stored bottom row
  std::uint64_t stride = 0;
  bool raw = false;  // two images, not one difference image
};

// None unless every image the measure reads is a 24-bit image of the same
// positive width and height whose block holds all its rows (bottom-up).
std::optional<ChangeRows> LocateChangeRows(const ChangeMeasure& measure);

// Fills `out` (width entries) with the measures of row y, counted from the
// top (0 <= y < height).
void ReadChangeRow(const ChangeRows& rows, std::int64_t y, std::uint16_t* out);

// The same for the `n` pixels from x on (x + n <= width) into out[0, n).
void ReadChangeMeasures(const ChangeRows& rows, std::int64_t y, std::size_t x, std::size_t n, std::uint16_t* out);

struct PixelBox {
  std::int64_t x = 0;
  std::int64_t y = 0;  // of the top row
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct ChangedRegion {
  PixelBox box;
  std::uint64_t pixels = 0;  // changed pixels in the group
  int largest = 0;           // the largest measure among them
};

struct ChangedAreas {
  std::optional<PixelBox> bounds;      // around every changed pixel; none when none changed
  std::vector<ChangedRegion> regions;  // every group, most pixels first (then top, then left)
};

// The pixels whose measure exceeds `tolerance`, and their groups. None when
// the measure's images cannot be read (LocateChangeRows) or the working rows
// cannot be allocated.
std::optional<ChangedAreas> FindChangedAreas(const ChangeMeasure& measure, int tolerance);

}  // namespace malvedon
