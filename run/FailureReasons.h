// Why a step of the run failed, in plain English, for --verbose and --json.
#pragma once

#include <string>
#include <vector>

#include "bitmap/BmpReader.h"
#include "run/RunMemory.h"
#include "run/RunReport.h"

namespace malvedon {

// Why the file `name` could not be read: not found, not permitted, not a
// regular file, not a BMP file (and what it looks like instead), a header
// size that is not supported (with the way out: another header, or the
// option that reads it), a header cut short, an image too large, out of
// memory, a read error. `options` are those the file was read with.
std::string DescribeLoadProblem(const BmpLoadInfo& info, const std::string& name,
                                const BmpReadOptions& options = {});

// What a step refused for memory needed and what there was, as "needs 5.1
// GB, 1.9 GB available".
std::string DescribeMemoryShortfall(const MemoryShortfall& shortfall);

// Why the file could not be read when its pixel array was refused for
// memory, or why it could not be converted when its conversion was.
std::string DescribeReadShortfall(const BmpLoadInfo& info, const MemoryShortfall& shortfall);
std::string DescribeConversionShortfall(const MemoryShortfall& shortfall);

// The warning that the measure without the border, and the changed regions
// found with it, were left out for memory.
std::string DescribeBorderFreeShortfall(const MemoryShortfall& shortfall);

// Why the box filter refused an image (its status).
std::string DescribeFilterRefusal(int status);

// Why the difference step refused the images (its status); the report gives
// the images' sizes.
std::string DescribeDifferenceRefusal(int status, const RunReport& report);

// One sentence: which step failed, on which file, and why. Empty when the
// run did not fail.
std::string DescribeRunFailure(const RunReport& report);

// The warning about a pixel array that ends early, or empty.
std::string DescribeShortPixelArray(const ImageReport& image, int index);

// The warning for a name with a dot that was not found (".bmp" is added only
// to names without one), or empty.
std::string DescribeDottedNameNotFound(const ImageReport& image, int index);

// The warnings for a file the run writes (`what`: "difference image" or
// "overlay") that is one of its inputs: it is replaced after it was read.
std::vector<std::string> DescribeTargetThatIsAnInput(const std::string& target, const char* what,
                                                     const RunReport& report);

// The warning that the halftone palette stood in for an image's colours, or
// empty.
std::string DescribeHalftonePalette(const ImageReport& image, int index);

}  // namespace malvedon
