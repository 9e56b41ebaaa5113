// Why an image cannot be brought to 24 bits per pixel, in words for reports.
#pragma once

#include <string>

#include "bitmap/DibBlock.h"

namespace malvedon {

// Names the first rule of the platform's rendering that the block as loaded
// breaks: a depth or compression it does not draw (2 or 64 bits, a JPEG or
// PNG payload, compression N), no planes, more than one plane at 16 or 32
// bits, a zero colour mask, a width that is not positive, a top-down run-length image, a size too large. When none
// applies, the conversion failed for want of memory or a device resource,
// and the text says so.
std::string DescribeConversionRefusal(const DibBlock& block);

// The name of a compression value ("BI_RGB", "BI_JPEG", ...), or its number.
std::string CompressionName(std::uint32_t compression);

}  // namespace malvedon
