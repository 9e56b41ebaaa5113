// The --json report of a finished run: every key on a line of its own,
// nulls for what was not found out, and names escaped as JSON strings.
#include <gtest/gtest.h>

#include <string>

#include "run/JsonReport.h"

namespace malvedon {
namespace {

TEST(JsonReport, AFailedRunIsReportedWithNullsAndEscapedNames) {
  RunReport r;
  r.status = -210;
  r.filterWidth = 3;
  r.images[0].file = "a \"b\"\\c.bmp";
  r.images[0].attempted = true;
  r.images[0].load.headerRead = true;
  r.images[0].load.headerSize = 40;
  r.images[0].load.width = 3;
  r.images[0].load.height = -2;
  r.images[0].load.bitCount = 8;
  r.images[0].load.compression = BI_RLE8;
  r.images[1].file = "tab\there.bmp";
  r.images[1].attempted = true;
  r.images[1].load.problem = BmpLoadProblem::kHeaderSize;
  r.images[1].load.headerSize = 108;
  r.differenceAsked = true;
  r.differenceName = "out.bmp";
  r.failedStep = RunStep::kReadImage;
  r.failedImage = 1;
  r.failureReason = "header size 108 is not supported";
  r.warnings = {"ignored argument 'x'"};
  EXPECT_EQ(FormatJsonReport(r),
            "{\n"
            "  \"status\": -210,\n"
            "  \"measure\": null,\n"
            "  \"filter_width\": 3,\n"
            "  \"first\": {\"file\": \"a \\\"b\\\"\\\\c.bmp\", \"width\": 3, \"height\": -2, \"bits\": 8, "
            "\"compression\": \"BI_RLE8\", \"header_size\": 40},\n"
            "  \"second\": {\"file\": \"tab\\u0009here.bmp\", \"width\": null, \"height\": null, \"bits\": null, "
            "\"compression\": null, \"header_size\": 108},\n"
            "  \"baseline\": null,\n"
            "  \"measure_without_border\": null,\n"
            "  \"changed_pixels\": null,\n"
            "  \"total_pixels\": null,\n"
            "  \"largest_difference\": null,\n"
            "  \"difference_file\": {\"name\": \"out.bmp\", \"written\": false, \"error\": \"not written: the run "
            "failed before\"},\n"
            "  \"error\": {\"step\": \"read second image\", \"reason\": \"header size 108 is not supported\"},\n"
            "  \"warnings\": [\"ignored argument 'x'\"]\n"
            "}\n");
}

}  // namespace
}  // namespace malvedon
