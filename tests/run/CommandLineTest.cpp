/*
 * Turns argument lists into RunSettings the way main would pass them and checks the outcome as a
 * table of inputs and expected values. An argument list goes through Read into ReadCommandLine,
 * and Describe flattens part of the result into one string, so that two settings can be compared
 * and printed at once. What Describe leaves out, such as the long options and the warnings, is
 * asserted field by field. The decimal parser behind the numeric values is also called directly,
 * with numbers beyond the range of int.
 */
#include "run/CommandLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace malvedon {
namespace {

// Takes the list by value because the program name has to go in front of it. That insertion comes
// before any pointer is collected: the c_str() pointers in argv point into args and would dangle
// if args were changed afterwards.
RunSettings Read(std::vector<std::string> args) {
  args.insert(args.begin(), "malvedon");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // The count comes from args, not argv, so the closing null pointer is not counted, as with the
  // arguments of main. For {"-1:a"} the call passes 2 and three pointers.
  return ReadCommandLine(static_cast<int>(args.size()), argv.data());
}

// Equal descriptions prove nothing about json, verbose, noPrompt, showVersion, readV4, the check
// and overlay fields or the warnings, since none of them is printed here. A setting that the
// tables below are to notice has to be added to this string.
std::string Describe(const RunSettings& s) {
  std::ostringstream out;
  out << "first '" << s.firstImageName << "', second '" << s.secondImageName << "', difference '"
      << s.differenceImageName << "'" << (s.writeDifference ? " written" : "") << ", width "
      << s.filterWidth << (s.preFilter ? ", pre-filter" : "") << (s.showStatus ? ", status" : "")
      << (s.showUsage ? ", usage" : "");
  return out.str();
}

TEST(CommandLine, ReadsOptions) {
  // Far longer than an ordinary name, so a length limit that cut the name or its extension would
  // show up as a difference.
  const std::string longName(300, 'n');
  struct Case {
    std::vector<std::string> args;
    RunSettings expected;
  };
  // Leaves showUsage at its default, so a table line that unexpectedly asks for usage no longer
  // matches its description.
  auto settings = [](std::string first, std::string second, std::string difference, bool write,
                     int width, bool preFilter, bool status = false) {
    RunSettings s;
    s.firstImageName = std::move(first);
    s.secondImageName = std::move(second);
    s.differenceImageName = std::move(difference);
    s.writeDifference = write;
    s.filterWidth = width;
    s.preFilter = preFilter;
    s.showStatus = status;
    return s;
  };
  // Two examples of the fixed value position: "-b 5" is one argument whose third character is the
  // space, so the width is 5, and "-d::c" skips one colon and keeps the other, giving ":c.bmp".
  // Pre-filter comes on for the values 2 and 22 but not for 1, x2 or nothing, and a later -m can
  // switch it off again, while no later -d undoes write difference.
  const std::vector<Case> cases = {
      {{"-1:a", "-2:b"}, settings("a.bmp", "b.bmp", "", false, 0, false)},
      {{"/1:a", "/2:b", "/d:c", "/b:3", "/m:2", "/s"},
       settings("a.bmp", "b.bmp", "c.bmp", true, 3, true, true)},
      // The third character is skipped whatever it is; the value starts at the fourth.
      {{"-1xa", "-2=b", "-b 5", "-d::c"}, settings("a.bmp", "b.bmp", ":c.bmp", true, 5, false)},
      // Arguments shorter than three characters have an empty value.
      {{"-1", "-2", "-b", "-m", "-d"}, settings(".bmp", ".bmp", ".bmp", true, 0, false)},
      {{"-1:"}, settings(".bmp", "", "", false, 0, false)},
      {{"-", "/", "x", "1:a", "--1:a"}, settings("", "", "", false, 0, false)},
      // A later option replaces an earlier one; write difference stays on.
      {{"-1:a", "-1:c", "-b:3", "-b:5", "-2:x", "-2:y"}, settings("c.bmp", "y.bmp", "", false, 5, false)},
      {{"-d:x", "-d:"}, settings("", "", ".bmp", true, 0, false)},
      {{"-m:2"}, settings("", "", "", false, 0, true)},
      {{"-m:22"}, settings("", "", "", false, 0, true)},
      {{"-m:2", "-m:1"}, settings("", "", "", false, 0, false)},
      {{"-m:1", "-m:2"}, settings("", "", "", false, 0, true)},
      {{"-m:x2"}, settings("", "", "", false, 0, false)},
      // Letters are case-sensitive; unknown letters are ignored.
      {{"-B:3", "-D:x", "-M:2", "-x", "-S"}, settings("", "", "", false, 0, false)},
      {{"-b:-3"}, settings("", "", "", false, -3, false)},
      {{"-b:x"}, settings("", "", "", false, 0, false)},
      // A dot anywhere in the name suppresses the default extension.
      {{"-1:pic.old", "-2:dir.with.dot/name", "-d:out"},
       settings("pic.old", "dir.with.dot/name", "out.bmp", true, 0, false)},
      {{"-1:dir/name", "-2:name."}, settings("dir/name.bmp", "name.", "", false, 0, false)},
      {{"-1:" + longName, "-2:" + longName + ".x"},
       settings(longName + ".bmp", longName + ".x", "", false, 0, false)},
      {{"-s:anything"}, settings("", "", "", false, 0, false, true)},
  };
  for (const Case& c : cases) {
    std::ostringstream args;
    // Cut to 40 characters so that the 300-character names do not swamp a failure message.
    for (const std::string& a : c.args) args << ' ' << a.substr(0, 40);
    EXPECT_EQ(Describe(Read(c.args)), Describe(c.expected)) << "arguments:" << args.str();
  }
}

// Usage is asked for when there are no arguments at all or when a help form stands as a whole
// argument, even after valid image names. A line that is merely incomplete or unknown, such as "x"
// alone, does not ask for it.
TEST(CommandLine, HelpFormsAskForUsage) {
  const char* const none[] = {"malvedon", nullptr};
  EXPECT_TRUE(ReadCommandLine(1, none).showUsage);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"-?"}, {"/?"}, {"--help"}, {"/h"},
                                             {"-1:a", "-2:b", "-h"}}) {
    EXPECT_TRUE(Read(args).showUsage) << args.back();
  }
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"x"}, {"-1:a"}, {"-H"}, {"--helpme"}, {"-"}}) {
    EXPECT_FALSE(Read(args).showUsage) << args.back();
  }
  // Other arguments with the letter "h" or "?" are unknown options: ignored,
  // so the run goes on as without them.
  for (const char* arg : {"-hq", "-help", "/h:x", "-?:x", "/?x", "-h:"}) {
    // The odd argument sits between the two names, and the second name and the width follow it, so
    // parsing that stopped there would lose both and the descriptions would differ.
    const RunSettings settings = Read({"-1:a", arg, "-2:b", "-b:3"});
    EXPECT_EQ(Describe(settings), Describe(Read({"-1:a", "-2:b", "-b:3"}))) << arg;
  }
}

TEST(CommandLine, LongOptionsSetTheirFlagsAndChangeNothingElse) {
  const RunSettings plain = Read({"-1:a", "-2:b", "-b:3", "-d:out"});
  // The long options are scattered among the short ones to show that their position does not
  // matter and that they do not swallow a neighbouring argument.
  const RunSettings extended =
      Read({"--json", "-1:a", "--verbose", "-2:b", "-b:3", "--read-v4", "-d:out", "--version", "--no-prompt"});
  EXPECT_EQ(Describe(extended), Describe(plain));
  EXPECT_TRUE(extended.json);
  EXPECT_TRUE(extended.verbose);
  EXPECT_TRUE(extended.noPrompt);
  EXPECT_TRUE(extended.showVersion);
  EXPECT_TRUE(extended.readV4);
  EXPECT_TRUE(extended.warnings.empty());
  EXPECT_FALSE(plain.json || plain.verbose || plain.showVersion || plain.noPrompt || plain.readV4);
  // Only the exact word: a near miss is an unknown option and reads nothing.
  for (const char* nearMiss : {"--read-V4", "--read-v4=1", "--readv4", "-read-v4", "/read-v4"}) {
    const RunSettings settings = Read({"-1:a", nearMiss});
    EXPECT_FALSE(settings.readV4) << nearMiss;
    // "-1:a" by itself gives no warning, so the single one counted here belongs to the near miss.
    EXPECT_EQ(settings.warnings.size(), 1u) << nearMiss;
  }
  // Both spellings set showUsage; showHelpSummary tells them apart.
  EXPECT_TRUE(Read({"--help"}).showHelpSummary);
  EXPECT_FALSE(Read({"-h"}).showHelpSummary);
}

TEST(CommandLine, WarnsOfArgumentsThatWereNotRead) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> warnings;
  };
  // A value written after a space yields one warning that quotes both arguments, and the stray "3"
  // gets none of its own. "-b" before "-1:a" stays silent because the next argument is itself an
  // option. Width warnings depend on the final width, so "-b:4" followed by "-b:3" gives none,
  // whereas each bad --check is reported separately.
  const Case cases[] = {
      {{"-1:a", "-2:b"}, {}},
      {{"x", "-1:a"}, {"argument 'x' ignored: options start with '-' or '/'"}},
      {{"-1:a", "-b", "3"}, {"'-b 3': no value was read for -b (write -b:3)"}},
      {{"-1", "a", "-2:b"}, {"'-1 a': no value was read for -1 (write -1:a)"}},
      {{"-x", "--color", "-B:3"},
       {"unknown option '-x' ignored", "unknown option '--color' ignored", "unknown option '-B:3' ignored"}},
      {{"-b", "-1:a"}, {}},  // an empty value, but nothing was written after a space
      // Filter widths read otherwise than written; the last -b counts.
      {{"-b:x"}, {"'-b:x': the filter width is not a number and reads as 0 (no filter)"}},
      {{"-b:3abc"}, {"'-b:3abc': the filter width reads as 3 and the rest is ignored"}},
      {{"-b:4"}, {"filter width 4 is even: it filters with 5"}},
      {{"-b:20"}, {"filter width 20 is above 15: it filters with 15"}},
      {{"-b:-3"}, {"filter width -3 is negative: both images are blanked, so any two images measure 0"}},
      {{"-b:4", "-b:3"}, {}},
      {{"-b:3", "-b:0"}, {}},
      {{"-b: 7"}, {}},
      {{"-d:diff.png"}, {"the difference image 'diff.png' is written as a BMP file whatever its name says"}},
      {{"-d:diff.JPG"}, {"the difference image 'diff.JPG' is written as a BMP file whatever its name says"}},
      {{"--check=766", "--check=x", "--check="},
       {"'--check=766': the tolerance is a whole number from 0 to 765",
        "'--check=x': the tolerance is a whole number from 0 to 765",
        "'--check=': the tolerance is a whole number from 0 to 765"}},
  };
  // Whole lists are compared, so the wording, the order and the absence of extra warnings all
  // count.
  for (const Case& c : cases) EXPECT_EQ(Read(c.args).warnings, c.warnings) << c.args.front();
  // The settings are those of the same line without the warnings' hints.
  EXPECT_EQ(Describe(Read({"-1:a", "-b", "3"})), Describe(Read({"-1:a", "-b"})));
}

TEST(CommandLine, CheckAndOverlayTakeTheirValues) {
  const RunSettings plain = Read({"-1:a", "-2:b", "-b:3"});
  EXPECT_FALSE(plain.check || plain.writeOverlay || plain.badArgument);
  const RunSettings check = Read({"-1:a", "-2:b", "-b:3", "--check=765", "--overlay=pic.PNG"});
  EXPECT_EQ(Describe(check), Describe(plain));
  EXPECT_TRUE(check.check);
  // 765 is the highest tolerance accepted; the warnings test above has 766 refused.
  EXPECT_EQ(check.tolerance, 765);
  EXPECT_FALSE(check.badArgument);
  EXPECT_TRUE(check.writeOverlay);
  EXPECT_EQ(check.overlayName, "pic.PNG");
  // A bare --check means tolerance 0 and here replaces the 40 given before it.
  EXPECT_EQ(Read({"--check=40", "--check"}).tolerance, 0) << "the later one counts";
  EXPECT_EQ(Read({"--overlay=change"}).overlayName, "change.bmp") << "as -d: names";
  // The dot in the directory part is enough to suppress the extension, as with the image names.
  EXPECT_EQ(Read({"--overlay=v1.2/change"}).overlayName, "v1.2/change");
  // An empty overlay name switches the overlay off, unlike "-d:", which still writes and names its
  // file ".bmp".
  EXPECT_FALSE(Read({"--overlay="}).writeOverlay);
  EXPECT_TRUE(Read({"--check=1000"}).badArgument);
  EXPECT_TRUE(Read({"--check", "-b:-1"}).badArgument) << "a negative width blanks both images";
  EXPECT_FALSE(Read({"-b:-1"}).badArgument) << "only --check cannot decide with it";
}

// Leading white space is skipped, one sign is accepted and digits are read up to the first other
// character; without digits the result is 0. Larger numbers keep their remainder modulo 2^32, read
// as a signed int: 4294967295 is 2^32 - 1 and gives -1, and twenty nines leave 1661992959. Signed
// overflow is undefined in C++, so adding up digits in a plain int could not guarantee these
// results.
TEST(CommandLine, ParseDecimalReadsLikeAtoiAndWrapsRound) {
  struct Case {
    const char* text;
    int value;
  };
  for (const Case c : {Case{" +12x", 12}, Case{"-3", -3}, Case{"\t\n 7", 7}, Case{"007", 7},
                       Case{"12 34", 12}, Case{"", 0}, Case{"x", 0}, Case{"+-3", 0},
                       Case{"- 3", 0}, Case{"2147483647", INT_MAX},
                       Case{"2147483648", INT_MIN}, Case{"-2147483648", INT_MIN},
                       Case{"4294967295", -1}, Case{"4294967297", 1},
                       Case{"99999999999999999999", 1661992959}}) {
    EXPECT_EQ(ParseDecimal(c.text), c.value) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace malvedon
