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
#include "run/RunMemory.h"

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
              RunReport* report, RunMemory& memory) {
  BmpLoadInfo* info = nullptr;
  PaletteChoice* palette = nullptr;
  if (report) {
    report->images[image].attempted = true;
    info = &report->images[image].load;
    palette = &report->images[image].palette;
  }
  const int s = LoadImageSlot(slot, name, info, palette, options, &memory);
  if (!report) return s < 0 ? s + stepOffset : s;
  for (const std::string& warning :
       {DescribeShortPixelArray(report->images[image], image), DescribeHalftonePalette(report->images[image], image),
        DescribeDottedNameNotFound(report->images[image], image)}) {
    if (!warning.empty()) report->warnings.push_back(warning);
  }
  if (s >= 0) return s;
  // A step refused for memory is the one that failed: the run ends there.
  const std::optional<MemoryShortfall>& shortfall = memory.shortfall();
  if (s == kStatusConversionFailed) {
    return Failed(report, RunStep::kConvertImage, image,
                  shortfall ? DescribeConversionShortfall(*shortfall) : DescribeConversionRefusal(*slot.block),
                  s + stepOffset);
  }
  const bool refused = shortfall && info->problem == BmpLoadProblem::kOutOfMemory;
  return Failed(report, RunStep::kReadImage, image,
                refused ? DescribeReadShortfall(*info, *shortfall) : DescribeLoadProblem(*info, name, options), s + stepOffset);
}

// The extra figures of the report that need the images: how they differ
// before any filter, and, once the difference is made, what the border
// contributes to the measure.
void MeasureBeforeFilters(const ImageSlot& first, const ImageSlot& second, RunReport& report) {
  if (first.block && second.block) report.raw = MeasureRawDifference(*first.block, *second.block);
}

// Yields the difference filtered with the outside counting as no difference,
// which tells where the images differ; none when it could not be made. When
// memory would not do, the report warns and `refused` says why.
std::optional<DibBlock> MeasureBorder(const ImageSlot& difference, int filterWidth, RunReport& report,
                                      RunMemory& memory, std::optional<MemoryShortfall>& refused) {
  const BITMAPINFOHEADER h = ReadInfoHeader(difference.block->bytes.data());
  report.baseline = BorderBaseline(h.biWidth, h.biHeight, filterWidth);
  if (!memory.AdmitBlock(difference.block->bytes.size())) {
    refused = memory.shortfall();
    report.warnings.push_back(DescribeBorderFreeShortfall(*refused));
    return std::nullopt;
  }
  std::optional<DibBlock> copy = DuplicateDibBlock(*difference.block);
  if (!copy) return std::nullopt;
  const int measure = BoxFilterImageWithBorder(copy, filterWidth, 0);
  if (measure < 0) return std::nullopt;
  report.measureWithoutBorder = measure;
  return copy;
}

// The picture of the change as the run draws it, or why it could not.
struct OverlayPicture {
  std::optional<DibBlock> block;
  std::optional<MemoryShortfall> shortfall;  // when memory would not do
};

// Finds where the images differ by the measure given, and draws the picture
// of it when one is asked for: a block no larger than the first image's.
void FindChanges(const ChangeMeasure& measure, const DibBlock* first, const RunSettings& settings, RunReport& report,
                 OverlayPicture& overlay, RunMemory& memory) {
  report.changes = FindChangedAreas(measure, settings.tolerance);
  if (!settings.writeOverlay || !report.changes || !first) return;
  if (!memory.AdmitBlock(first->bytes.size())) {
    overlay.shortfall = memory.shortfall();
    return;
  }
  overlay.block = DrawOverlay(*first, measure, settings.tolerance, *report.changes);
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
void SaveOverlay(const RunSettings& settings, const OverlayPicture& picture, RunReport& report, RunMemory& memory) {
  const std::optional<DibBlock>& overlay = picture.block;
  std::string reason = "there was not enough memory to draw it";
  if (picture.shortfall) reason += " (" + DescribeMemoryShortfall(*picture.shortfall) + ")";
  WriteOutcome outcome = WriteOutcome::kUntouched;
  if (overlay && IsPngName(settings.overlayName)) {
    if (memory.AdmitHeap(PngBufferBytes(*overlay))) {
      SavePngFile(settings.overlayName, *overlay, &reason, &outcome);
    } else {
      reason = "not enough memory to encode the image (" + DescribeMemoryShortfall(*memory.shortfall()) + ")";
    }
  } else if (overlay) {
    SaveBmpFile(settings.overlayName, &*overlay, &reason, &outcome);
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
  RunMemory memory;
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
  int s = LoadImage(first, settings.firstImageName, 0, kFirstImageStep, options, report, memory);
  if (s < 0) return s;
  s = LoadImage(second, settings.secondImageName, 1, kSecondImageStep, options, report, memory);
  if (s < 0) return s;
  // Without a report the steps below can go in one sweep over the rows.
  if (!report && RunSweptSteps(settings, first, second, s)) return s;
  // The picture of the change, drawn as soon as the change is known, and
  // the first image as read for it when the filters will change it.
  OverlayPicture overlay;
  std::optional<DibBlock> firstAsRead;
  if (report) {
    MeasureBeforeFilters(first, second, *report);
    if (settings.filterWidth == 0) {
      FindChanges(ChangeMeasure{nullptr, &*first.block, &*second.block}, &*first.block, settings, *report, overlay,
                  memory);
    } else if (settings.writeOverlay) {
      if (memory.AdmitBlock(first.block->bytes.size())) {
        firstAsRead = DuplicateDibBlock(*first.block);
      } else {
        overlay.shortfall = memory.shortfall();
      }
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
      const std::optional<DibBlock> borderFree =
          MeasureBorder(second, settings.filterWidth, *report, memory, overlay.shortfall);
      if (borderFree) {
        FindChanges(ChangeMeasure{&*borderFree, nullptr, nullptr}, firstAsRead ? &*firstAsRead : nullptr, settings,
                    *report, overlay, memory);
      }
      if (firstAsRead) memory.BlockGivenBack(firstAsRead->bytes.size());
      firstAsRead.reset();
      if (borderFree) memory.BlockGivenBack(borderFree->bytes.size());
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

  if (settings.writeOverlay && report) SaveOverlay(settings, overlay, *report, memory);

  ReleaseImageSlot(first);
  ReleaseImageSlot(second);
  return result;
}

}  // namespace malvedon
