// The texts the tool prints for help and version requests.
#include "run/Usage.h"

#include <gtest/gtest.h>

#include <string>

namespace malvedon {
namespace {

// EXPECT_STREQ compares the characters up to the terminating null, so a changed space, line break
// or word in kUsageText fails here until the literal is changed to match.
TEST(Usage, TextIsByteForByteTheToolsOwn) {
  const char* const literal =
      "Malvedon v0.9\n"
      "Aufruf : malvedon -1:<Bild1> -2:<Bild2> [-d:<Differenzbild>] [-b:<Filterbreite]\n"
      "\n"
      "  <Bild1> und <Bild2> sind die Dateinamen der zu vergleichenden Bilder\n"
      "  Als <Differenzbild> wird das gefilterte Differenzbild abgelegt\n"
      "  <Filterbreite> gibt die Breite des Unschaerfefilters an.\n"
      "  - Die Filterbreite muss ungerade sein, und zwischen 1 und 15 liegen.\n"
      "  - Filterbreite und Differenzbild sind optionale Parameter.\n"
      "  - Die Endung .BMP kann weggelassen werden, sie wird automatisch angehaengt.\n";
  EXPECT_STREQ(kUsageText, literal);
}

TEST(Usage, HelpSummaryNamesEveryOptionAndUnusualStatus) {
  // Each entry is looked up as a plain substring, so the wording and order of the summary may
  // change freely. A missing entry makes find return npos; the expectation names it and the loop
  // goes on, so one run reports all that are missing.
  for (const char* option : {"-s", "-m:2", "--json", "--verbose", "--no-prompt", "--read-v4", "--version", "-405",
                             "-1300"})
    EXPECT_NE(std::string(kHelpSummary).find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace malvedon
