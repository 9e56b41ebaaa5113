// What bringing an image to 24 bits per pixel takes beyond its source block,
// worked out from its header before the conversion, so that a run can weigh
// it against the memory the process may have.
#pragma once

#include <cstdint>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Upper bounds, in bytes as the memory is taken (a large block in whole
// pages).
struct ConversionMemory {
  // The 24-bit block the conversion yields.
  std::uint64_t resultBytes = 0;
  // The device objects and tables it makes and gives back when it ends:
  // the DIB sections, the strips' device bitmaps and run-length streams,
  // the colour counts behind the palette.
  std::uint64_t freedBytes = 0;
  // The device bitmap of a whole image, which the device keeps when it is
  // deleted and hands to the next one of its size. The device is taken to
  // hold 4 bytes a pixel, as the platform's does on a 32-bit screen (ours
  // holds 24-bit rows).
  std::uint64_t keptBitmapBytes = 0;
  // Its width and height: the next bitmap takes it when it has the same.
  std::uint64_t keptBitmapWidth = 0;
  std::uint64_t keptBitmapHeight = 0;
};

// The memory the conversion of `source`, a block as read (biSizeImage the
// length of its pixel array), takes by the route ConvertDibDepth takes it:
// DIB sections for uncompressed images of more than 8 bits per pixel, a
// device bitmap for the rest; strips of rows through small objects unless
// the image is converted whole. Nothing for a 24-bit BI_RGB block, which is
// not converted; only the result for an image the drawing services refuse
// before they make anything of its size (a depth they do not draw, more
// pixels than they draw).
ConversionMemory EstimateConversionMemory(const DibBlock& source);

}  // namespace malvedon
