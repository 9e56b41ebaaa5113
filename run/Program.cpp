#include "run/Program.h"

#include <cstdio>

#include "run/CommandLine.h"
#include "run/ComparisonRun.h"
#include "run/Usage.h"

namespace malvedon {

int RunProgram(int argc, const char* const* argv) {
  const RunSettings settings = ReadCommandLine(argc, argv);
  if (settings.showUsage) {
    PrintUsage();
    return 0;
  }
  const int status = RunComparison(settings);
  if (settings.showStatus) {
    // Where exit codes are 8 bits wide this is the only way to see the full
    // status.
    std::printf("%d\n", status);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace malvedon
