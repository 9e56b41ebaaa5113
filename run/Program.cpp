#include "run/Program.h"

#include <csignal>
#include <cstdio>

#include "run/CommandLine.h"
#include "run/ComparisonRun.h"
#include "run/Usage.h"

namespace malvedon {

int RunProgram(int argc, const char* const* argv) {
#ifdef SIGPIPE
  // Output nobody reads must not end the run: the exit status is its answer
  // whether or not the status line could be written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const RunSettings settings = ReadCommandLine(argc, argv);
  int status = 0;
  if (settings.showUsage) {
    PrintUsage();
  } else {
    status = RunComparison(settings);
  }
  if (settings.showStatus) {
    // Where exit codes are 8 bits wide this is the only way to see the full
    // status.
    std::printf("%d\n", status);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace malvedon
