// --check's answer from what a run found.
#include "run/Verdict.h"

#include <gtest/gtest.h>

#include "run/ComparisonRun.h"

namespace malvedon {
namespace {

TEST(Verdict, SameWithinTheToleranceDifferentBeyondItErrorWhenUndecided) {
  struct Case {
    const char* what;
    int status;
    // With a value here, the rows are decided by withoutBorder: a largestRaw of 700 at tolerance 0
    // still gives kSame. When it is empty, largestRaw decides instead. If the deciding measure is
    // empty, the verdict is kError, unless the status settles it first.
    std::optional<int> filterWidth;
    std::optional<int> withoutBorder;
    std::optional<int> largestRaw;
    // The limit is inclusive: with 40, a measure of 40 is kSame and 41 is kDifferent.
    int tolerance;
    bool badArgument;
    Verdict verdict;
  };
  // Status -306 gives kDifferent without any measure, even at tolerance 765, while -110, -207 and
  // -1300 give kError. In the last row badArgument turns measures that would otherwise give kSame
  // into kError.
  const Case cases[] = {
      {"filtered, identical", 243, 5, 0, 0, 0, false, Verdict::kSame},
      {"filtered, at the tolerance", 300, 5, 40, 400, 40, false, Verdict::kSame},
      {"filtered, past it", 300, 5, 41, 400, 40, false, Verdict::kDifferent},
      {"filtered: the raw difference does not count", 243, 5, 0, 700, 0, false, Verdict::kSame},
      {"filtered, no border-free measure", 243, 5, std::nullopt, 0, 0, false, Verdict::kError},
      {"unfiltered, identical", kStatusNoMeasure, std::nullopt, std::nullopt, 0, 0, false, Verdict::kSame},
      {"unfiltered, one level", kStatusNoMeasure, std::nullopt, std::nullopt, 1, 0, false, Verdict::kDifferent},
      {"unfiltered, within", kStatusNoMeasure, std::nullopt, std::nullopt, 9, 9, false, Verdict::kSame},
      {"unfiltered, no raw measure", kStatusNoMeasure, std::nullopt, std::nullopt, std::nullopt, 0, false,
       Verdict::kError},
      {"sizes differ", -306, 5, std::nullopt, std::nullopt, 765, false, Verdict::kDifferent},
      {"unreadable", -110, 5, std::nullopt, std::nullopt, 765, false, Verdict::kError},
      {"not convertible", -207, 5, std::nullopt, std::nullopt, 0, false, Verdict::kError},
      {"no pixels", -1300, 5, std::nullopt, std::nullopt, 0, false, Verdict::kError},
      {"a bad argument", 243, 5, 0, 0, 0, true, Verdict::kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunReport r;
    r.status = c.status;
    r.filterWidth = c.filterWidth;
    r.measureWithoutBorder = c.withoutBorder;
    // Raw is assigned only when the row has a value, so the row without a raw measure leaves the
    // report's default in place. Only the third member varies between rows.
    if (c.largestRaw) r.raw = RawDifference{1, 1, *c.largestRaw};
    r.tolerance = c.tolerance;
    r.badArgument = c.badArgument;
    EXPECT_EQ(DecideVerdict(r), c.verdict);
  }
  // The numbers are written out because callers of the process see them: renumbering the enum must
  // not change them.
  EXPECT_EQ(VerdictExitCode(Verdict::kSame), 0);
  EXPECT_EQ(VerdictExitCode(Verdict::kDifferent), 1);
  EXPECT_EQ(VerdictExitCode(Verdict::kError), 2);
  EXPECT_STREQ(VerdictName(Verdict::kDifferent), "different");
}

}  // namespace
}  // namespace malvedon
