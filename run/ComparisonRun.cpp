#include "run/ComparisonRun.h"

#include <cstdio>

#include "bitmap/BmpWriter.h"
#include "bitmap/Status.h"
#include "compare/BoxFilter.h"
#include "compare/DiffImages.h"
#include "convert/ConversionRefusal.h"
#include "platform/files/ConsoleText.h"
#include "run/FailureReasons.h"
#include "run/ImageSlots.h"

namespace malvedon {
namespace {

// Records a failed step in the report, when there is one, and yields the
// run's status.
int Failed(RunReport* report, RunStep step, int image, std::string reason, int status) {
  if (report) {
    report->failedStep = step;
    report->failedImage = image;
    report->failureReason = std::move(reason);
  }
  return status;
}

// Loads one image; on failure the report says why.
int LoadImage(ImageSlot& slot, const std::string& name, int image, int stepOffset, const BmpReadOptions& options,
              RunReport* report) {
  BmpLoadInfo* info = nullptr;
  PaletteChoice* palette = nullptr;
  if (report) {
    report->images[image].attempted = true;
    info = &report->images[image].load;
    palette = &report->images[image].palette;
  }
  const int s = LoadImageSlot(slot, name, info, palette, options);
  if (!report) return s < 0 ? s + stepOffset : s;
  for (const std::string& warning :
       {DescribeShortPixelArray(report->images[image], image), DescribeHalftonePalette(report->images[image], image)}) {
    if (!warning.empty()) report->warnings.push_back(warning);
  }
  if (s >= 0) return s;
  if (s == kStatusConversionFailed)
    return Failed(report, RunStep::kConvertImage, image, DescribeConversionRefusal(*slot.block), s + stepOffset);
  return Failed(report, RunStep::kReadImage, image, DescribeLoadProblem(*info, name, options), s + stepOffset);
}

// The extra figures of the report that need the images: how they differ
// before any filter, and, once the difference is made, what the border
// contributes to the measure.
void MeasureBeforeFilters(const ImageSlot& first, const ImageSlot& second, RunReport& report) {
  if (first.block && second.block) report.raw = MeasureRawDifference(*first.block, *second.block);
}

void MeasureBorder(const ImageSlot& difference, int filterWidth, RunReport& report) {
  const BITMAPINFOHEADER h = ReadInfoHeader(difference.block->bytes.data());
  report.baseline = BorderBaseline(h.biWidth, h.biHeight, filterWidth);
  std::optional<DibBlock> copy = DuplicateDibBlock(*difference.block);
  if (!copy) return;
  const int measure = BoxFilterImageWithBorder(copy, filterWidth, 0);
  if (measure >= 0) report.measureWithoutBorder = measure;
}

}  // namespace

int RunComparison(const RunSettings& settings, RunReport* report) {
  // Blocks still held when a step fails are released with the slots.
  ImageSlot first;
  ImageSlot second;
  if (report) {
    report->images[0].file = settings.firstImageName;
    report->images[1].file = settings.secondImageName;
    report->warnings = settings.warnings;
    if (settings.filterWidth != 0) report->filterWidth = NormalizeFilterWidth(settings.filterWidth);
    report->differenceAsked = settings.writeDifference;
    report->differenceName = settings.differenceImageName;
  }

  BmpReadOptions options;
  options.readV4Headers = settings.readV4;
  int s = LoadImage(first, settings.firstImageName, 0, kFirstImageStep, options, report);
  if (s < 0) return s;
  s = LoadImage(second, settings.secondImageName, 1, kSecondImageStep, options, report);
  if (s < 0) return s;
  if (report) MeasureBeforeFilters(first, second, *report);

  if (settings.filterWidth != 0 || settings.preFilter) {
    s = SmoothImage(first.block, settings.filterWidth);
    if (s < 0) return Failed(report, RunStep::kPreFilter, 0, DescribeFilterRefusal(s), s + kFirstImageStep);
    s = SmoothImage(second.block, settings.filterWidth);
    if (s < 0) return Failed(report, RunStep::kPreFilter, 1, DescribeFilterRefusal(s), s + kSecondImageStep);
  }

  s = DiffImages(first.block, second.block);
  if (s < 0) {
    return report ? Failed(report, RunStep::kDifference, -1, DescribeDifferenceRefusal(s, *report), s + kDifferenceStep)
                  : s + kDifferenceStep;
  }

  int result = kStatusNoMeasure;
  if (settings.filterWidth != 0) {
    if (report) MeasureBorder(second, settings.filterWidth, *report);
    result = BoxFilterImage(second.block, settings.filterWidth);
    if (result < 0)
      return Failed(report, RunStep::kFinalFilter, -1, DescribeFilterRefusal(result), result + kFinalFilterStep);
    if (report) report->measure = result;
  }

  // A failed save leaves the status as it is (callers rely on the measure),
  // but says so on standard error.
  std::string reason;
  if (settings.writeDifference && second.block) {
    const bool written = SaveBmpFile(settings.differenceImageName, &*second.block, &reason) != 0;
    if (!written) {
      WriteText(stderr, "malvedon: difference image not written to '" + settings.differenceImageName +
                            "': " + reason + "\n");
    }
    if (report) {
      report->differenceWritten = written;
      report->differenceError = reason;
    }
  }

  ReleaseImageSlot(first);
  ReleaseImageSlot(second);
  return result;
}

}  // namespace malvedon
