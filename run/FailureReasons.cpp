/*
 * Puts into words why a step of the run failed and what a user should be warned of, from the
 * statuses and facts recorded in BmpLoadInfo, MemoryShortfall and RunReport. Most functions give
 * only the reason; DescribeRunFailure later sets the reason stored in the report into a sentence
 * that names the step and the files. The functions that describe one image's oddities return an
 * empty string when there is nothing to say, and the caller drops it. Nothing passed in is
 * changed, but DescribeLoadProblem and DescribeTargetThatIsAnInput ask the file system, so their
 * answers depend on when they are called.
 */
#include "run/FailureReasons.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bitmap/Status.h"
#include "platform/format/AcceptedFormats.h"

namespace malvedon {
namespace {

// Indexed by image number, 0 or 1. DescribeRunFailure tests its index first; the functions that
// take an `index` rely on their caller.
const char* const kImageNames[] = {"first", "second"};

bool EndsWithBmp(const std::string& name) {
  // Without this test size() - 4 would wrap round and substr would throw.
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == ".bmp";
}

// The count is tested first, so only bytes that were really read are compared. memcmp is needed
// because the TIFF signatures contain a zero byte, at which a string comparison would stop.
bool StartsWith(const BmpLoadInfo& info, const char* bytes, std::size_t count) {
  return info.leadingCount >= count && std::memcmp(info.leadingBytes, bytes, count) == 0;
}

// What a file that is no BMP file looks like, from its first bytes.
std::string WhatItLooksLike(const BmpLoadInfo& info) {
  // Each text brings its own leading space and brackets, so callers can append the result as it
  // is, also when it is empty.
  if (StartsWith(info, "\x89PNG\r\n\x1a\n", 8)) return " (it is a PNG image)";
  if (StartsWith(info, "\xff\xd8\xff", 3)) return " (it is a JPEG image)";
  if (StartsWith(info, "GIF8", 4)) return " (it is a GIF image)";
  if (StartsWith(info, "II*\0", 4) || StartsWith(info, "MM\0*", 4)) return " (it is a TIFF image)";
  if (StartsWith(info, "RIFF", 4)) return " (it is a RIFF file, such as a WebP image)";
  return "";
}

// The header sizes the reader takes with `options`, as "12, 40 and 124".
std::string HeaderSizesRead(const BmpReadOptions& options) {
  // `last` holds back the newest size until it is known whether another follows, so that the final
  // one can be joined with "and". With 12, 40 and 124, `text` grows from "" to "12" to "12, 40"
  // while `last` ends as "124". A single size stays in `last` and is returned alone.
  std::string text;
  std::string last;
  for (const HeaderKind& k : kHeaderKinds) {
    if (!HeaderRead(k.bytes, options.readV4Headers)) continue;
    if (!last.empty()) text += (text.empty() ? "" : ", ") + last;
    last = std::to_string(k.bytes);
  }
  return text.empty() ? last : text + " and " + last;
}

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

enum class Rounding { kNearest, kUp, kDown };

// The tenth of the unit that suits `bytes`: of a gigabyte from 1 GB on, else
// of a megabyte (decimal units, as file managers show sizes).
std::uint64_t TenthOfUnit(std::uint64_t bytes) { return bytes >= 1000000000 ? 100000000 : 100000; }

// `bytes` in tenths of its unit, rounded as asked.
std::uint64_t Tenths(std::uint64_t bytes, Rounding rounding) {
  // For 536870912 bytes the tenth is 100000, which leaves 5368 tenths and a rest of 70912. Nearest
  // and up give 5369, shown as "536.9 MB"; down gives 5368.
  const std::uint64_t tenth = TenthOfUnit(bytes);
  const std::uint64_t rest = bytes % tenth;
  const bool up = rounding == Rounding::kUp ? rest != 0 : rounding == Rounding::kNearest && rest >= tenth / 2;
  return bytes / tenth + (up ? 1 : 0);
}

// "5.1 GB" or "536.9 MB".
std::string ByteCountText(std::uint64_t bytes, Rounding rounding = Rounding::kNearest) {
  const std::uint64_t tenths = Tenths(bytes, rounding);
  // The unit follows the unrounded count, as in TenthOfUnit, so 999999999 bytes read "1000.0 MB"
  // and not "1.0 GB". Both places must keep the same threshold.
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (bytes >= 1000000000 ? " GB" : " MB");
}

// A limit as it is set: in whole binary units where it is one.
std::string LimitText(std::uint64_t bytes) {
  constexpr std::uint64_t kMebi = std::uint64_t{1} << 20;
  constexpr std::uint64_t kGibi = std::uint64_t{1} << 30;
  // Gibibytes go first because each whole number of them is also a whole number of mebibytes. Zero
  // divides evenly by both and is left to ByteCountText. One and a half gibibytes read "1536 MiB".
  if (bytes != 0 && bytes % kGibi == 0) return std::to_string(bytes / kGibi) + " GiB";
  if (bytes != 0 && bytes % kMebi == 0) return std::to_string(bytes / kMebi) + " MiB";
  return ByteCountText(bytes);
}

std::string SystemErrorText(int error) {
  switch (error) {
    case ENOENT: return "not found";
    case EACCES:
    case EPERM: return "not permitted";
    // An error of 0 means that no system error was recorded, and strerror would then describe a
    // success.
    default: return error != 0 ? std::string(std::strerror(error)) : std::string("input/output error");
  }
}

}  // namespace

std::string DescribeLoadProblem(const BmpLoadInfo& info, const std::string& name, const BmpReadOptions& options) {
  std::error_code ignored;
  // The overload with an error code returns false instead of throwing, so a name that cannot be
  // examined counts as not existing and keeps its system error text below.
  const bool exists = std::filesystem::exists(name, ignored);
  switch (info.problem) {
    case BmpLoadProblem::kCannotOpen:
      if (info.systemError != ENOENT && exists && !std::filesystem::is_regular_file(name, ignored))
        return "not a regular file";
      return SystemErrorText(info.systemError);
    case BmpLoadProblem::kReadError:
      // A directory, for instance, may open and fail only when it is read; its kind explains more
      // than the system's error does.
      if (exists && !std::filesystem::is_regular_file(name, ignored)) return "not a regular file";
      return "read error: " + SystemErrorText(info.systemError);
    case BmpLoadProblem::kHeaderCutShort:
      // A very small file of another format can end before a whole bitmap header. It is named only
      // when its first bytes are recognised; otherwise the texts below apply.
      if (!info.hasSignature && info.leadingCount > 0 && !WhatItLooksLike(info).empty())
        return "not a BMP file" + WhatItLooksLike(info);
      return info.leadingCount == 0 ? "the file is empty" : "the bitmap header is cut short";
    case BmpLoadProblem::kHeaderSize: {
      // Tested before the size is mentioned: without the signature, the number found there is no
      // header size worth reporting.
      if (!info.hasSignature) return "not a BMP file" + WhatItLooksLike(info);
      std::string text = "header size " + std::to_string(info.headerSize) + " is not supported (" +
                         HeaderSizesRead(options) + " are)";
      const HeaderKind* kind = FindHeaderKind(info.headerSize);
      if (kind != nullptr && kind->common) text += "; save it with a 40-byte header, e.g. ImageMagick's BMP3: format";
      // Left out when the option was already given, since running with it again would change
      // nothing.
      if (kind != nullptr && kind->onRequest && !options.readV4Headers) text += ", or run with --read-v4";
      return text;
    }
    case BmpLoadProblem::kTooLarge:
      return "image too large (" + SizeText(info.width, info.height) + ")";
    case BmpLoadProblem::kOverBlockLimit:
      return "the pixel array needs " + ByteCountText(info.blockBytes) + ", more than the " +
             LimitText(MaxBlockBytes()) + " a block may hold (" + SizeText(info.width, info.height) + ")";
    case BmpLoadProblem::kOutOfMemory:
      return "out of memory (" + SizeText(info.width, info.height) + ")";
    case BmpLoadProblem::kNone:
      break;
  }
  // Reached for kNone, or for a value outside the enumeration. The switch has no default, so a
  // compiler can warn when a new problem is not handled.
  return "cannot be read";
}

std::string DescribeMemoryShortfall(const MemoryShortfall& shortfall) {
  // Rounded to the nearest tenth, unless that would make the need look no
  // larger than the room.
  const auto rounded = [](std::uint64_t bytes, Rounding rounding) {
    // Turns the tenths back into bytes, so that a figure shown in MB can be compared with one
    // shown in GB.
    return Tenths(bytes, rounding) * TenthOfUnit(bytes);
  };
  // A need of 5140000000 bytes against 5110000000 would read "5.1 GB" on both sides. The need is
  // then rounded up and the room down, giving "needs 5.2 GB, 5.1 GB available".
  const bool looksLikeAFit =
      rounded(shortfall.needed, Rounding::kNearest) <= rounded(shortfall.available, Rounding::kNearest);
  return "needs " + ByteCountText(shortfall.needed, looksLikeAFit ? Rounding::kUp : Rounding::kNearest) + ", " +
         ByteCountText(shortfall.available, looksLikeAFit ? Rounding::kDown : Rounding::kNearest) + " available";
}

std::string DescribeReadShortfall(const BmpLoadInfo& info, const MemoryShortfall& shortfall) {
  return "not enough memory (" + SizeText(info.width, info.height) + "): " + DescribeMemoryShortfall(shortfall);
}

std::string DescribeConversionShortfall(const MemoryShortfall& shortfall) {
  return "not enough memory: " + DescribeMemoryShortfall(shortfall);
}

std::string DescribeBorderFreeShortfall(const MemoryShortfall& shortfall) {
  return "the measure without the border and the changed regions were left out: not enough memory (" +
         DescribeMemoryShortfall(shortfall) + ")";
}

std::string DescribeFilterRefusal(int status) {
  switch (status) {
    case kStatusNot24Bit: return "the image is not 24 bits per pixel";
    case kStatusNoInput: return "there is no image";
    // Takes any other status, including those DescribeDifferenceRefusal passes on, so the wording
    // has to cover several causes.
    default: return "out of memory for the filter, or the image is damaged";
  }
}

std::string DescribeDifferenceRefusal(int status, const RunReport& report) {
  const BmpLoadInfo& a = report.images[0].load;
  const BmpLoadInfo& b = report.images[1].load;
  switch (status) {
    case kStatusSizesDiffer:
      // A BMP height is negative when the rows run from the top down; only its size matters to the
      // reader. It is widened first because the absolute value of -2147483648 does not fit in 32
      // bits.
      return "the images differ in size (" + SizeText(a.width, std::abs(std::int64_t{a.height})) + " against " +
             SizeText(b.width, std::abs(std::int64_t{b.height})) + ")";
    case kStatusNothingToCompare:
      return "no pixels to compare (the images are " + SizeText(a.width, std::abs(std::int64_t{a.height})) + ")";
    default: return DescribeFilterRefusal(status);
  }
}

std::string DescribeRunFailure(const RunReport& report) {
  const int i = report.failedImage;
  // Steps that concern both images record -1 as the failed image, which must not be used as an
  // index; their sentences below do without `image`.
  const std::string image = i == 0 || i == 1 ? std::string(kImageNames[i]) + " image '" + report.images[i].file + "'"
                                             : std::string();
  switch (report.failedStep) {
    case RunStep::kNone: return "";
    case RunStep::kReadImage: return "cannot read the " + image + ": " + report.failureReason;
    case RunStep::kConvertImage:
      return "cannot bring the " + image + " to 24 bits per pixel: " + report.failureReason;
    case RunStep::kPreFilter: return "cannot filter the " + image + ": " + report.failureReason;
    case RunStep::kDifference:
      return "cannot compare '" + report.images[0].file + "' with '" + report.images[1].file +
             "': " + report.failureReason;
    case RunStep::kFinalFilter: return "cannot filter the difference image: " + report.failureReason;
  }
  return "";
}

std::string DescribeShortPixelArray(const ImageReport& image, int index) {
  if (image.load.missingPixelBytes == 0) return "";
  return "the " + std::string(kImageNames[index]) + " image '" + image.file + "' ends " +
         std::to_string(image.load.missingPixelBytes) + " bytes early; the missing pixels are black";
}

std::string DescribeDottedNameNotFound(const ImageReport& image, int index) {
  const BmpLoadInfo& info = image.load;
  if (info.problem != BmpLoadProblem::kCannotOpen || info.systemError != ENOENT) return "";
  // A name without a dot was given ".bmp" before the load, so names with that ending are left out.
  // The hint is for one like "photo.1", where the user may have expected "photo.1.bmp" to be
  // tried.
  if (image.file.find('.') == std::string::npos || EndsWithBmp(image.file)) return "";
  return "the " + std::string(kImageNames[index]) + " image '" + image.file +
         "' was not found; \".bmp\" is added only to names without a dot";
}

std::vector<std::string> DescribeTargetThatIsAnInput(const std::string& target, const char* what,
                                                     const RunReport& report) {
  std::vector<std::string> warnings;
  for (int i = 0; i < 2; ++i) {
    std::error_code ignored;
    // Compares the files themselves and not their names, so another spelling of the path or a link
    // is noticed too. A target that does not exist yet yields false, without an exception. When
    // both inputs are the same file, a match gives two warnings.
    if (!std::filesystem::equivalent(target, report.images[i].file, ignored)) continue;
    warnings.push_back("the " + std::string(what) + " '" + target + "' is the " + kImageNames[i] +
                       " image: it is replaced after it was read");
  }
  return warnings;
}

std::string DescribeHalftonePalette(const ImageReport& image, int index) {
  if (image.palette.kind != DibPaletteKind::kHalftone) return "";
  const std::string why = image.palette.masksWithGaps ? "its colour masks are not runs of bits"
                                                      : "there was no memory to count its colours";
  return "the " + std::string(kImageNames[index]) + " image '" + image.file + "' was drawn with the halftone palette (" +
         why + "); on a true-colour screen this changes none of its colours";
}

}  // namespace malvedon
