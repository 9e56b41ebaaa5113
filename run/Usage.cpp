#include "run/Usage.h"

#include <cstdio>

namespace malvedon {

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

void PrintUsage() {
  std::fputs(kUsageText, stdout);
  std::fflush(stdout);
}

}  // namespace malvedon
