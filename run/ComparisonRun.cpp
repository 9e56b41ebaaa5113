#include "run/ComparisonRun.h"

#include <cstdio>
#include <tuple>

#include "bitmap/BmpWriter.h"
#include "bitmap/PngWriter.h"
#include "bitmap/Status.h"
#include "compare/BoxFilter.h"
#include "compare/ChangedRegions.h"
#include "compare/Overlay.h"
#include "compare/DiffImages.h"
#include "convert/ConversionRefusal.h"
#include "platform/files/ConsoleText.h"
#include "run/FailureReasons.h"
#include "run/ImageSlots.h"
#include "run/SweptRun.h"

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
       {DescribeShortPixelArray(report->images[image], image), DescribeHalftonePalette(report->images[image], image),
        DescribeDottedNameNotFound(report->images[image], image)}) {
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

// Yields the difference filtered with the outside counting as no difference,
// which tells where the images differ; none when it could not be made.
std::optional<DibBlock> MeasureBorder(const ImageSlot& difference, int filterWidth, RunReport& report) {
  const BITMAPINFOHEADER h = ReadInfoHeader(difference.block->bytes.data());
  report.baseline = BorderBaseline(h.biWidth, h.biHeight, filterWidth);
  std::optional<DibBlock> copy = DuplicateDibBlock(*difference.block);
  if (!copy) return std::nullopt;
  const int measure = BoxFilterImageWithBorder(copy, filterWidth, 0);
  if (measure < 0) return std::nullopt;
  report.measureWithoutBorder = measure;
  return copy;
}

// Finds where the images differ by the measure given, and draws the picture
// of it when one is asked for.
void FindChanges(const ChangeMeasure& measure, const DibBlock* first, const RunSettings& settings, RunReport& report,
                 std::optional<DibBlock>& overlay) {
  report.changes = FindChangedAreas(measure, settings.tolerance);
  if (settings.writeOverlay && report.changes && first)
    overlay = DrawOverlay(*first, measure, settings.tolerance, *report.changes);
}

// Says on standard error that a save failed: what was to be saved (`what`),
// the file's name, and whether the file is left as it was or damaged.
}  // namespace

void TellFailedSave(const char* what, const std::string& name, WriteOutcome outcome, const std::string& reason) {
  if (outcome == WriteOutcome::kWritten) return;
  const std::string line =
      outcome == WriteOutcome::kDamaged
          ? std::string("malvedon: ") + what + " '" + name + "' is damaged: the write failed part way: " + reason
          : std::string("malvedon: ") + what + " not written to '" + name + "': " + reason;
  WriteLine(stderr, line);
}

namespace {

// Writes the picture of the change; a failed write is said on standard
// error and changes no status.
void SaveOverlay(const RunSettings& settings, const std::optional<DibBlock>& overlay, RunReport& report) {
  std::string reason = "there was not enough memory to draw it";
  WriteOutcome outcome = WriteOutcome::kUntouched;
  if (overlay) {
    if (IsPngName(settings.overlayName)) {
      SavePngFile(settings.overlayName, *overlay, &reason, &outcome);
    } else {
      SaveBmpFile(settings.overlayName, &*overlay, &reason, &outcome);
    }
  }
  TellFailedSave("overlay", settings.overlayName, outcome, reason);
  report.overlayOutcome = outcome;
  report.overlayError = outcome == WriteOutcome::kWritten ? "" : reason;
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
    report->tolerance = settings.tolerance;
    report->badArgument = settings.badArgument;
    report->overlayAsked = settings.writeOverlay;
    report->overlayName = settings.overlayName;
    for (const auto& [asked, target, what] : {std::tuple{settings.writeDifference, &settings.differenceImageName,
                                                         "difference image"},
                                              std::tuple{settings.writeOverlay, &settings.overlayName, "overlay"}}) {
      if (!asked) continue;
      for (std::string& warning : DescribeTargetThatIsAnInput(*target, what, *report))
        report->warnings.push_back(std::move(warning));
    }
  }

  BmpReadOptions options;
  options.readV4Headers = settings.readV4;
  int s = LoadImage(first, settings.firstImageName, 0, kFirstImageStep, options, report);
  if (s < 0) return s;
  s = LoadImage(second, settings.secondImageName, 1, kSecondImageStep, options, report);
  if (s < 0) return s;
  // Without a report the steps below can go in one sweep over the rows.
  if (!report && RunSweptSteps(settings, first, second, s)) return s;
  // The picture of the change, drawn as soon as the change is known, and
  // the first image as read for it when the filters will change it.
  std::optional<DibBlock> overlay;
  std::optional<DibBlock> firstAsRead;
  if (report) {
    MeasureBeforeFilters(first, second, *report);
    if (settings.filterWidth == 0) {
      FindChanges(ChangeMeasure{nullptr, &*first.block, &*second.block}, &*first.block, settings, *report, overlay);
    } else if (settings.writeOverlay) {
      firstAsRead = DuplicateDibBlock(*first.block);
    }
  }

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
    if (report) {
      const std::optional<DibBlock> borderFree = MeasureBorder(second, settings.filterWidth, *report);
      if (borderFree) {
        FindChanges(ChangeMeasure{&*borderFree, nullptr, nullptr}, firstAsRead ? &*firstAsRead : nullptr, settings,
                    *report, overlay);
      }
      firstAsRead.reset();
    }
    result = BoxFilterImage(second.block, settings.filterWidth);
    if (result < 0)
      return Failed(report, RunStep::kFinalFilter, -1, DescribeFilterRefusal(result), result + kFinalFilterStep);
    if (report) report->measure = result;
  }

  // A failed save leaves the status as it is (callers rely on the measure),
  // but says so on standard error.
  std::string reason;
  if (settings.writeDifference && second.block) {
    WriteOutcome outcome = WriteOutcome::kUntouched;
    SaveBmpFile(settings.differenceImageName, &*second.block, &reason, &outcome);
    TellFailedSave("difference image", settings.differenceImageName, outcome, reason);
    if (report) {
      report->differenceOutcome = outcome;
      report->differenceError = reason;
    }
  }

  if (settings.writeOverlay && report) SaveOverlay(settings, overlay, *report);

  ReleaseImageSlot(first);
  ReleaseImageSlot(second);
  return result;
}

}  // namespace malvedon
