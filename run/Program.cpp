#include "run/Program.h"

#include <csignal>
#include <cstdio>

#include "run/CommandLine.h"
#include "run/ComparisonRun.h"
#include "run/FailureReasons.h"
#include "run/JsonReport.h"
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
  const bool report = (settings.json || settings.verbose) && !settings.showUsage && !settings.showVersion;
  RunReport runReport;
  if (settings.showUsage) {
    PrintUsage();
    if (settings.showHelpSummary) std::fputs(kHelpSummary, stdout);
  } else if (settings.showVersion) {
    std::fputs(kVersionText, stdout);
  } else {
    status = RunComparison(settings, report ? &runReport : nullptr);
  }
  runReport.status = status;
  if (report && settings.verbose) {
    for (const std::string& warning : runReport.warnings) std::fprintf(stderr, "malvedon: warning: %s\n", warning.c_str());
    const std::string failure = DescribeRunFailure(runReport);
    if (!failure.empty()) std::fprintf(stderr, "malvedon: %s\n", failure.c_str());
  }
  if (report && settings.json) {
    std::fputs(FormatJsonReport(runReport).c_str(), stdout);
  } else if (settings.showStatus) {
    // Where exit codes are 8 bits wide this is the only way to see the full
    // status.
    std::printf("%d\n", status);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace malvedon
