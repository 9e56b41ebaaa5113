#include "run/JsonReport.h"

#include <cstdio>

#include "convert/ConversionRefusal.h"
#include "platform/files/WideText.h"
#include "run/FailureReasons.h"
#include "run/Verdict.h"

namespace malvedon {
namespace {

// A JSON string of `text`, which is UTF-8 when it is well-formed: its
// characters are kept, and every byte that is not part of well-formed UTF-8
// (a file name on a system whose names are bytes) is written as \udcXX, XX
// being the byte, as Python's "surrogateescape" reads it back; the report is
// valid UTF-8 whatever the names.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (byte >= 0x80) {
      const Utf8Point point = ReadUtf8Point(text, i, false);
      if (point.length != 0) {
        out.append(text, i, point.length);
        i += point.length;
        continue;
      }
      std::snprintf(escaped, sizeof escaped, "\\udc%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
    ++i;
  }
  return out + "\"";
}

template <typename T>
std::string NumberOrNull(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "null";
}

const char* StepName(RunStep step, int image) {
  switch (step) {
    case RunStep::kReadImage: return image == 0 ? "read first image" : "read second image";
    case RunStep::kConvertImage: return image == 0 ? "convert first image" : "convert second image";
    case RunStep::kPreFilter: return image == 0 ? "pre-filter first image" : "pre-filter second image";
    case RunStep::kDifference: return "difference";
    case RunStep::kFinalFilter: return "final filter";
    case RunStep::kNone: break;
  }
  return "";
}

std::string ImageObject(const ImageReport& image) {
  const BmpLoadInfo& h = image.load;
  const bool read = image.attempted && h.headerRead;
  std::string out = "{\"file\": " + Quoted(image.file);
  out += ", \"width\": " + (read ? std::to_string(h.width) : "null");
  out += ", \"height\": " + (read ? std::to_string(h.height) : "null");
  out += ", \"bits\": " + (read ? std::to_string(h.bitCount) : "null");
  out += ", \"compression\": " + (read ? Quoted(CompressionName(h.compression)) : "null");
  const bool sizeKnown = image.attempted && (h.headerRead || h.problem == BmpLoadProblem::kHeaderSize);
  out += ", \"header_size\": " + (sizeKnown ? std::to_string(h.headerSize) : "null");
  return out + "}";
}

// The first regions listed, the largest; the rest are counted.
constexpr std::size_t kListedRegions = 32;

std::string BoxObject(const PixelBox& box, const std::string& more) {
  return "{\"x\": " + std::to_string(box.x) + ", \"y\": " + std::to_string(box.y) +
         ", \"width\": " + std::to_string(box.width) + ", \"height\": " + std::to_string(box.height) + more + "}";
}

std::string RegionList(const std::vector<ChangedRegion>& regions) {
  std::string out = "[";
  for (std::size_t i = 0; i < std::min(regions.size(), kListedRegions); ++i) {
    if (i != 0) out += ", ";
    out += BoxObject(regions[i].box, ", \"pixels\": " + std::to_string(regions[i].pixels) +
                                         ", \"largest_difference\": " + std::to_string(regions[i].largest));
  }
  return out + "]";
}

// A saved file's entry: its name, whether it was written (true, false when
// it was left as it was, "partly" when a write that failed part way left it
// damaged) and why not.
std::string SavedFile(bool asked, const std::string& name, WriteOutcome outcome, const std::string& error) {
  if (!asked) return "null";
  const bool written = outcome == WriteOutcome::kWritten;
  // Without an error the run ended before the save.
  const std::string why = written ? "null" : Quoted(error.empty() ? "not written: the run failed before" : error);
  const char* state = written ? "true" : outcome == WriteOutcome::kDamaged ? "\"partly\"" : "false";
  return "{\"name\": " + Quoted(name) + ", \"written\": " + state + ", \"error\": " + why + "}";
}

}  // namespace

std::string FormatJsonReport(const RunReport& r) {
  std::string out = "{\n";
  out += "  \"status\": " + std::to_string(r.status) + ",\n";
  out += "  \"verdict\": \"" + std::string(VerdictName(DecideVerdict(r))) + "\",\n";
  out += "  \"tolerance\": " + std::to_string(r.tolerance) + ",\n";
  out += "  \"measure\": " + NumberOrNull(r.measure) + ",\n";
  out += "  \"filter_width\": " + NumberOrNull(r.filterWidth) + ",\n";
  out += "  \"first\": " + ImageObject(r.images[0]) + ",\n";
  out += "  \"second\": " + ImageObject(r.images[1]) + ",\n";
  out += "  \"baseline\": " + NumberOrNull(r.baseline) + ",\n";
  out += "  \"measure_without_border\": " + NumberOrNull(r.measureWithoutBorder) + ",\n";
  out += "  \"changed_pixels\": " + (r.raw ? std::to_string(r.raw->changedPixels) : "null") + ",\n";
  out += "  \"total_pixels\": " + (r.raw ? std::to_string(r.raw->totalPixels) : "null") + ",\n";
  out += "  \"largest_difference\": " + (r.raw ? std::to_string(r.raw->largestSum) : "null") + ",\n";
  out += "  \"changed_bounds\": " + (r.changes && r.changes->bounds ? BoxObject(*r.changes->bounds, "") : "null") +
         ",\n";
  out += "  \"changed_regions\": " + (r.changes ? RegionList(r.changes->regions) : "null") + ",\n";
  out += "  \"more_regions\": " +
         (r.changes ? std::to_string(r.changes->regions.size() - std::min(r.changes->regions.size(), kListedRegions))
                    : "null") +
         ",\n";
  out += "  \"difference_file\": " +
         SavedFile(r.differenceAsked, r.differenceName, r.differenceOutcome, r.differenceError) + ",\n";
  out += "  \"overlay_file\": " + SavedFile(r.overlayAsked, r.overlayName, r.overlayOutcome, r.overlayError) + ",\n";
  if (r.failedStep != RunStep::kNone) {
    out += "  \"error\": {\"step\": " + Quoted(StepName(r.failedStep, r.failedImage)) +
           ", \"reason\": " + Quoted(r.failureReason) + "},\n";
  } else {
    out += "  \"error\": null,\n";
  }
  out += "  \"warnings\": [";
  for (std::size_t i = 0; i < r.warnings.size(); ++i) out += (i ? ", " : "") + Quoted(r.warnings[i]);
  out += "]\n}\n";
  return out;
}

}  // namespace malvedon
