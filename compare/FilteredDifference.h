// The whole measuring chain of a run in one sweep over the rows: both 24-bit
// images smoothed with the box filter, their grey difference taken and
// smoothed again, and the largest pixel sum of the result. It gives exactly
// what SmoothImage on both images, DiffImages and BoxFilterImage give, step
// by step, but the smoothed images never exist whole: a few rows of each are
// made, used and dropped. The difference rows, whose three channels are
// equal, are filtered as one channel and widened to blue, green and red only
// where they are stored.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Which step a failed start belongs to, as the step-by-step chain would
// have failed: the pre-filter of the first or of the second image, or the
// final filter.
enum class SweepStep { kNone, kFirstFilter, kSecondFilter, kFinalFilter };

// One image's running column sums and the rows worked out from them.
struct RowFilterState {
  std::vector<std::uint16_t> words;  // one allocation; the pointers below view it
  std::uint16_t* columnSums = nullptr;  // `half` border columns each side
  std::uint16_t* pairs = nullptr;       // partial window sums of one stretch of the row
  std::uint16_t* quads = nullptr;
  std::uint16_t* octets = nullptr;
  std::uint8_t* filtered = nullptr;     // the row just filtered
  std::uint8_t* ring = nullptr;         // difference only: its last n + 1 grey rows
  std::uint8_t* borderRow = nullptr;    // a row of border samples
};

// The sweep of one pair of images, advanced row by row. Plain data; the
// functions below work on it.
struct FilteredDifference {
  const std::uint8_t* first = nullptr;  // the first image's pixel rows
  std::uint8_t* second = nullptr;       // the second image's; they become the difference
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t stride = 0;
  int n = 0;                     // the normalised filter width, 3 to 15
  std::uint64_t step = 0;        // the next row of the sweep
  std::uint64_t rowsDone = 0;    // difference rows final in the second image
  int best = 0;                  // largest grey value so far
  // The widest vectors the sweep may use, in bits: 512, 256 or 0 (none).
  // The start sets the widest the processor has; any lower value gives the
  // same bytes.
  int vectorBits = 0;
  RowFilterState a, b, d;
};

// Whether the sweep applies to this pair with this filter width: both
// images 24 bits per pixel with the same positive width and height and all
// their rows in their blocks, and a normalised width from 3 to 15. For any
// other pair or width the step-by-step chain decides (and refuses or
// measures as it does).
bool CanSweepFilteredDifference(const DibBlock& first, const DibBlock& second, int filterWidth);

// Prepares the sweep of a pair CanSweepFilteredDifference accepts. The
// second block's pixel rows become the difference image as the sweep goes
// on; the first block is only read, and neither block may change or move
// while the sweep lasts. False when the memory for the running sums cannot
// be had; `failed` then names the step the chain would have failed in, and
// no block has changed.
bool StartFilteredDifference(FilteredDifference& sweep, const DibBlock& first, DibBlock& second,
                             int filterWidth, SweepStep& failed);

// Sweeps on until at least `rows` rows of the difference image (counted
// from the first stored row) are final in the second block, or all are;
// returns how many are final.
std::uint64_t AdvanceFilteredDifference(FilteredDifference& sweep, std::uint64_t rows);

// Finishes the sweep and returns the measure: the largest blue + green + red
// sum of the filtered difference, what BoxFilterImage returns for it.
int FinishFilteredDifference(FilteredDifference& sweep);

}  // namespace malvedon
