// Why a step of the run failed, in words: every kind of load problem, the
// refusals of the filter and the difference, and the one sentence a failed
// run is told in.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bitmap/Status.h"
#include "run/FailureReasons.h"

namespace malvedon {
namespace {

// Checks the wording of failures against exact sentences, from load results and reports filled in
// by hand. The tests follow the path a reason takes: a load problem or a memory shortfall is first
// put into words, and that text then goes into a RunReport, where the failed step and image choose
// the words around it. A change to any phrase therefore has to be made in the expected texts here
// too.
BmpLoadInfo Problem(BmpLoadProblem problem, int error = 0) {
  BmpLoadInfo info;
  info.problem = problem;
  info.systemError = error;
  return info;
}

// The signature flag and the two leading bytes are set together so that they agree, as the wording
// may draw on either. The copy is of two bytes, which leaves out the literal's terminating zero.
BmpLoadInfo HeaderOfSize(std::uint32_t size, bool signature) {
  BmpLoadInfo info = Problem(BmpLoadProblem::kHeaderSize);
  info.hasSignature = signature;
  info.headerSize = size;
  info.leadingCount = 2;
  std::memcpy(info.leadingBytes, signature ? "BM" : "XY", 2);
  return info;
}

TEST(FailureReasons, EveryLoadProblemIsSaidInWords) {
  BmpLoadInfo png = Problem(BmpLoadProblem::kHeaderCutShort);
  // The problem is the same as for the cut bitmap below. What differs is the leading bytes, and
  // these turn the text into "not a BMP file (it is a PNG image)".
  png.leadingCount = 8;
  std::memcpy(png.leadingBytes, "\x89PNG\r\n\x1a\n", 8);
  BmpLoadInfo cut = Problem(BmpLoadProblem::kHeaderCutShort);
  // Twenty bytes and a signature make this a bitmap cut short. The row with the same problem and
  // no bytes set reads "the file is empty".
  cut.leadingCount = 20;
  cut.hasSignature = true;
  BmpLoadInfo large = Problem(BmpLoadProblem::kTooLarge);
  large.width = 70000;
  large.height = -3;
  BmpReadOptions withV4;
  withV4.readV4Headers = true;
  BmpLoadInfo overLimit = Problem(BmpLoadProblem::kOverBlockLimit);
  overLimit.width = 20000;
  overLimit.height = 20000;
  // A row of 20000 pixels at 3 bytes is 60000 bytes, a multiple of 4 and so without padding; 20000
  // rows make 1200000000, and the 40-byte header is added. That is above 1 GiB, 1073741824 bytes.
  overLimit.blockBytes = 1200000040;
  struct Case {
    BmpLoadInfo info;
    const char* text;
    BmpReadOptions options = {};
  };
  // The option is offered for sizes it would make readable, 52 and 108, but not for 64, which
  // stays unsupported with it. Size 100 gets the list of sizes and no advice, and without the
  // signature the size is not mentioned at all.
  const Case cases[] = {
      {Problem(BmpLoadProblem::kCannotOpen, ENOENT), "not found"},
      {Problem(BmpLoadProblem::kCannotOpen, EACCES), "not permitted"},
      {Problem(BmpLoadProblem::kReadError, 0), "read error: input/output error"},
      {Problem(BmpLoadProblem::kHeaderCutShort), "the file is empty"},
      {cut, "the bitmap header is cut short"},
      {png, "not a BMP file (it is a PNG image)"},
      {HeaderOfSize(108, true),
       "header size 108 is not supported (12, 40 and 124 are); save it with a 40-byte header, e.g. ImageMagick's "
       "BMP3: format, or run with --read-v4"},
      {HeaderOfSize(52, true),
       "header size 52 is not supported (12, 40 and 124 are); save it with a 40-byte header, e.g. ImageMagick's "
       "BMP3: format, or run with --read-v4"},
      {HeaderOfSize(64, true),
       "header size 64 is not supported (12, 40 and 124 are); save it with a 40-byte header, e.g. ImageMagick's "
       "BMP3: format"},
      // With the option the sizes it reads are named, and it is not offered.
      {HeaderOfSize(64, true),
       "header size 64 is not supported (12, 40, 52, 56, 108 and 124 are); save it with a 40-byte header, e.g. "
       "ImageMagick's BMP3: format",
       withV4},
      {HeaderOfSize(100, true), "header size 100 is not supported (12, 40 and 124 are)"},
      {HeaderOfSize(100, false), "not a BMP file"},
      {large, "image too large (70000 x -3)"},
      {overLimit, "the pixel array needs 1.2 GB, more than the 1 GiB a block may hold (20000 x 20000)"},
      {Problem(BmpLoadProblem::kNone), "cannot be read"},
  };
  // The file name is the same for each row and appears in none of the texts, since
  // DescribeRunFailure puts the name in itself.
  for (const Case& c : cases) EXPECT_EQ(DescribeLoadProblem(c.info, "no such file here.bmp", c.options), c.text);
}

TEST(FailureReasons, MemoryShortfallsInGigabytesOrMegabytesNeverLookLikeAFit) {
  struct Case {
    std::uint64_t needed, available;
    const char* text;
  };
  // Figures are rounded to the nearest tenth, so 1.96 GB reads 2.0, unless that would hide the
  // shortfall. Then the need goes up and the room down: 1000000001 against 999999999 would read
  // 1.0 GB and 1000.0 MB, and becomes 1.1 GB and 999.9 MB.
  const Case cases[] = {
      {5140000000, 1960000000, "needs 5.1 GB, 2.0 GB available"},
      {1082000000, 1079999999, "needs 1.1 GB, 1.0 GB available"},  // not "1.1 GB, 1.1 GB"
      {1000000001, 999999999, "needs 1.1 GB, 999.9 MB available"},
      {640200001, 536870912, "needs 640.2 MB, 536.9 MB available"},
      {67108864, 0, "needs 67.1 MB, 0.0 MB available"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeMemoryShortfall({c.needed, c.available}), c.text);
  BmpLoadInfo big;
  big.width = 16383;
  big.height = 16383;
  EXPECT_EQ(DescribeReadShortfall(big, {1083000000, 536000000}),
            "not enough memory (16383 x 16383): needs 1.1 GB, 536.0 MB available");
}

TEST(FailureReasons, AFailedRunIsOneSentenceNamingStepFileAndReason) {
  RunReport report;
  EXPECT_EQ(DescribeRunFailure(report), "") << "the run did not fail";
  report.images[0].file = "a.bmp";
  report.images[1].file = "b.bmp";
  report.images[0].load.width = 640;
  report.images[0].load.height = 480;
  report.images[1].load.width = 800;
  // The sign of a height marks the row order, so the sentence on differing sizes drops it and says
  // 800 x 600. The text for a too large image keeps it, as in "70000 x -3".
  report.images[1].load.height = -600;
  report.failedStep = RunStep::kReadImage;
  // The index counts from zero, so 1 is told as "the second image"; the -1 further down goes with
  // a step that concerns both images.
  report.failedImage = 1;
  report.failureReason = "not found";
  EXPECT_EQ(DescribeRunFailure(report), "cannot read the second image 'b.bmp': not found");
  report.failedStep = RunStep::kDifference;
  report.failedImage = -1;
  // The reason is worded from the sizes already in the report, so these must be filled in before
  // this call.
  report.failureReason = DescribeDifferenceRefusal(kStatusSizesDiffer, report);
  EXPECT_EQ(DescribeRunFailure(report),
            "cannot compare 'a.bmp' with 'b.bmp': the images differ in size (640 x 480 against 800 x 600)");
  EXPECT_EQ(DescribeFilterRefusal(kStatusNot24Bit), "the image is not 24 bits per pixel");
}

}  // namespace
}  // namespace malvedon
