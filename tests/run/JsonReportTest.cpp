// The --json report of a finished run: every key on a line of its own,
// nulls for what was not found out, and names escaped as JSON strings.
#include <gtest/gtest.h>

#include <string>

#include "run/JsonReport.h"

namespace malvedon {
namespace {

// Fills in a RunReport by hand and compares the text FormatJsonReport makes of it, first as a
// whole and then by searching for single entries. The whole comparison fixes the order of the
// keys, the spacing and the final newline, so a new key or a changed default value has to be
// entered there. The later tests vary one part of the report, the file name or the outcome of
// saving, and stay unaffected by the other keys.
TEST(JsonReport, AFailedRunIsReportedWithNullsAndEscapedNames) {
  RunReport r;
  r.status = -210;
  r.filterWidth = 3;
  r.images[0].file = "a \"b\"\\c.bmp";
  r.images[0].attempted = true;
  // This flag goes with the values that follow it: the second image leaves it unset and gets null
  // for width, height, bits and compression.
  r.images[0].load.headerRead = true;
  r.images[0].load.headerSize = 40;
  r.images[0].load.width = 3;
  r.images[0].load.height = -2;
  r.images[0].load.bitCount = 8;
  r.images[0].load.compression = BI_RLE8;
  r.images[1].file = "tab\there.bmp";
  r.images[1].attempted = true;
  r.images[1].load.problem = BmpLoadProblem::kHeaderSize;
  // The header size is reported even though the header was not read, because it is what the image
  // was refused for.
  r.images[1].load.headerSize = 108;
  // A file that was asked for gets an entry even when the run failed before writing it, with the
  // reason in "error". The overlay was not asked for and is null.
  r.differenceAsked = true;
  r.differenceName = "out.bmp";
  r.failedStep = RunStep::kReadImage;
  r.failedImage = 1;
  r.failureReason = "header size 108 is not supported";
  r.warnings = {"ignored argument 'x'"};
  EXPECT_EQ(FormatJsonReport(r),
            "{\n"
            "  \"status\": -210,\n"
            "  \"verdict\": \"error\",\n"
            "  \"tolerance\": 0,\n"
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
            "  \"changed_bounds\": null,\n"
            "  \"changed_regions\": null,\n"
            "  \"more_regions\": null,\n"
            "  \"difference_file\": {\"name\": \"out.bmp\", \"written\": false, \"error\": \"not written: the run "
            "failed before\"},\n"
            "  \"overlay_file\": null,\n"
            "  \"error\": {\"step\": \"read second image\", \"reason\": \"header size 108 is not supported\"},\n"
            "  \"warnings\": [\"ignored argument 'x'\"]\n"
            "}\n");
}

TEST(JsonReport, NamesAreUtf8WithBytesOutsideItEscaped) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  const Case cases[] = {
      {"B\xC3\xA4" "ckerei \xCE\x94 \xE5\x9B\xBE \xF0\x9F\x98\x80",
       "\"B\xC3\xA4" "ckerei \xCE\x94 \xE5\x9B\xBE \xF0\x9F\x98\x80\""},
      {"B\xE4" "ckerei", "\"B\\udce4ckerei\""},                    // Latin-1
      {"\xC3", "\"\\udcc3\""},                                    // cut sequence
      {"\xC0\xAF", "\"\\udcc0\\udcaf\""},                        // overlong
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},             // an encoded surrogate
      {"\xF4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // past U+10FFFF
  };

  for (const Case& c : cases) {
    RunReport r;
    r.images[0].file = c.name;
    const std::string report = FormatJsonReport(r);
    // The key in front and the comma behind pin down the whole string, so extra characters at
    // either end of the name would be noticed.
    EXPECT_NE(report.find("\"first\": {\"file\": " + c.quoted + ","), std::string::npos) << report;
  }
}

TEST(JsonReport, SavedFilesSayWhetherTheyWereWrittenWhollyPartlyOrNotAtAll) {
  struct Case {
    WriteOutcome outcome;
    std::string error;
    std::string entry;
  };
  // "written" is true, false or the string "partly", so a reader of the report cannot treat it as
  // a plain boolean.
  const Case cases[] = {
      {WriteOutcome::kWritten, "", R"({"name": "out.bmp", "written": true, "error": null})"},
      {WriteOutcome::kUntouched, "Permission denied",
       R"({"name": "out.bmp", "written": false, "error": "Permission denied"})"},
      {WriteOutcome::kDamaged, "No space left on device",
       R"({"name": "out.bmp", "written": "partly", "error": "No space left on device"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    RunReport r;
    // Both files get the same name, outcome and error, so one expected entry serves for the two
    // keys.
    r.differenceAsked = r.overlayAsked = true;
    r.differenceName = r.overlayName = "out.bmp";
    r.differenceOutcome = r.overlayOutcome = c.outcome;
    r.differenceError = r.overlayError = c.error;
    const std::string report = FormatJsonReport(r);
    EXPECT_NE(report.find("\"difference_file\": " + c.entry + ",\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\"overlay_file\": " + c.entry + ",\n"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace malvedon
