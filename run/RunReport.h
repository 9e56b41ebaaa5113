// What a run found out, gathered for the --json report and --verbose lines.
// A run fills it only when asked, so a plain run does no extra work.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bitmap/BmpReader.h"
#include "compare/ChangedRegions.h"
#include "compare/RawDifference.h"
#include "convert/DibPalette.h"
#include "platform/files/WholeFileWrite.h"

namespace malvedon {

struct ImageReport {
  std::string file;
  bool attempted = false;   // the run got as far as reading it
  BmpLoadInfo load;         // the header as the file gives it, or why it was not read
  PaletteChoice palette;    // the palette its conversion drew with
};

// Which step of the run failed.
enum class RunStep { kNone, kReadImage, kConvertImage, kPreFilter, kDifference, kFinalFilter };

struct RunReport {
  int status = 0;
  std::optional<int> measure;       // with a filter width, on success
  std::optional<int> filterWidth;   // the width used, when one was given
  ImageReport images[2];
  std::optional<int> baseline;              // what identical images of this size measure
  std::optional<int> measureWithoutBorder;  // the measure with the outside counting as no difference
  std::optional<RawDifference> raw;         // the converted images compared before any filter

  // A file to save: asked for, its name, what it holds after the save, and
  // why it was not written (empty when it was, or when the run ended first).
  bool differenceAsked = false;
  std::string differenceName;
  WriteOutcome differenceOutcome = WriteOutcome::kUntouched;
  std::string differenceError;

  int tolerance = 0;                      // above it a pixel counts as changed
  bool badArgument = false;               // --check cannot decide with the arguments given
  std::optional<ChangedAreas> changes;    // where the images differ, when it could be worked out

  bool overlayAsked = false;
  std::string overlayName;
  WriteOutcome overlayOutcome = WriteOutcome::kUntouched;
  std::string overlayError;

  RunStep failedStep = RunStep::kNone;
  int failedImage = -1;             // 0 or 1 for the steps on one image
  std::string failureReason;
  std::vector<std::string> warnings;
};

}  // namespace malvedon
