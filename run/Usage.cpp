/*
 * Keeps the program's fixed texts as constant arrays and writes the usage text to standard output.
 */
#include "run/Usage.h"

#include <cstdio>

namespace malvedon {

// Adjacent literals join into one string with nothing between them, so each line carries its own
// line feed. The German umlauts are spelled out, which keeps the text plain ASCII and independent
// of the console's code page.
const char kUsageText[] =
    "Malvedon v0.9\n"
    "Aufruf : malvedon -1:<Bild1> -2:<Bild2> [-d:<Differenzbild>] [-b:<Filterbreite]\n"
    "\n"
    "  <Bild1> und <Bild2> sind die Dateinamen der zu vergleichenden Bilder\n"
    "  Als <Differenzbild> wird das gefilterte Differenzbild abgelegt\n"
    "  <Filterbreite> gibt die Breite des Unschaerfefilters an.\n"
    "  - Die Filterbreite muss ungerade sein, und zwischen 1 und 15 liegen.\n"
    "  - Filterbreite und Differenzbild sind optionale Parameter.\n"
    "  - Die Endung .BMP kann weggelassen werden, sie wird automatisch angehaengt.\n";

// Opens with an empty line because it is printed after the usage text. An example for the rule in
// the last lines: -405 reaches a POSIX shell as 107, and a measure of 256 as 0, just like a
// measure of 0.
const char kHelpSummary[] =
    "\n"
    "Options (each may also start with /; the value follows the colon):\n"
    "  -1:<image1>      first image (\".bmp\" is added to a name without a dot)\n"
    "  -2:<image2>      second image\n"
    "  -d:<difference>  write the difference image to this file\n"
    "  -b:<width>       filter width: odd, 1 to 15 (even widths grow by one,\n"
    "                   larger ones filter with 15); without it no measure\n"
    "  -m:2             pre-filter mode; changes no result\n"
    "  -s               print the full status and a line feed when the run ends\n"
    "  -h, /h, -?, /?   the usage text\n"
    "  --help           the usage text and this summary\n"
    "  --json           print a JSON report of the run instead of -s's line\n"
    "  --verbose        say on standard error why a run failed, and warnings\n"
    "  --no-prompt      never wait for anyone (no message box, no Enter)\n"
  "  --read-v4        also read files with 52-, 56- and 108-byte (V4) headers\n"
    "  --version        name, version and build\n"
    "\n"
    "Exit status:\n"
    "  0 to 765         the measure: the brightest blue + green + red sum of the\n"
    "                   filtered difference (0 also after the usage text)\n"
    "  -405             compared without a filter width: no measure taken\n"
    "  -110, -210       the first or second image cannot be read\n"
    "  -107, -207       the first or second image cannot be brought to 24 bits\n"
    "  -306             the images differ in width or height\n"
    "  -1300            the images have no pixels to compare\n"
    "  -108, -109, -208, -209, -308, -309, -310, -408, -409\n"
    "                   a filter or the difference refused an image\n"
    "Where exit codes hold 8 bits (POSIX) the shell sees the low 8 bits only:\n"
    "use -s or --json for the full status.\n";

#ifdef MALVEDON_OWN_SCREEN_DEVICE
const char kVersionText[] = "malvedon 0.9 (drawing on the screen device of its own)\n";
#else
const char kVersionText[] = "malvedon 0.9 (drawing with the platform's GDI)\n";
#endif

// The text ends in its own line feed, and fputs adds none. The flush hands the text on before the
// function returns, so it does not sit in the buffer while the program goes on or waits.
void PrintUsage() {
  std::fputs(kUsageText, stdout);
  std::fflush(stdout);
}

}  // namespace malvedon
