#include "run/ComparisonRun.h"

#include <cstdio>

#include "bitmap/BmpWriter.h"
#include "compare/BoxFilter.h"
#include "compare/DiffImages.h"
#include "run/ImageSlots.h"

namespace malvedon {

int RunComparison(const RunSettings& settings) {
  // Blocks still held when a step fails are released with the slots.
  ImageSlot first;
  ImageSlot second;

  int s = LoadImageSlot(first, settings.firstImageName);
  if (s < 0) return s + kFirstImageStep;
  s = LoadImageSlot(second, settings.secondImageName);
  if (s < 0) return s + kSecondImageStep;

  if (settings.filterWidth != 0 || settings.preFilter) {
    s = BoxFilterImage(first, settings.filterWidth);
    if (s < 0) return s + kFirstImageStep;
    s = BoxFilterImage(second, settings.filterWidth);
    if (s < 0) return s + kSecondImageStep;
  }

  s = DiffImages(first, second);
  if (s < 0) return s + kDifferenceStep;

  int result = kStatusNoMeasure;
  if (settings.filterWidth != 0) {
    result = BoxFilterImage(second, settings.filterWidth);
    if (result < 0) return result + kFinalFilterStep;
  }

  // A failed save leaves the status as it is (callers rely on the measure),
  // but says so on standard error.
  std::string reason;
  if (settings.writeDifference && second.block &&
      SaveBmpFile(settings.differenceImageName, &*second.block, &reason) == 0) {
    std::fprintf(stderr, "malvedon: difference image not written to '%s': %s\n",
                 settings.differenceImageName.c_str(), reason.c_str());
  }

  ReleaseImageSlot(first);
  ReleaseImageSlot(second);
  return result;
}

}  // namespace malvedon
