#include "run/Program.h"

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/ConsoleText.h"
#include "platform/gdi/Prompts.h"
#include "run/CommandLine.h"
#include "run/ComparisonRun.h"
#include "run/FailureReasons.h"
#include "run/JsonReport.h"
#include "run/Usage.h"
#include "run/Verdict.h"

namespace malvedon {

namespace {

// Output a script waits for that could not be written is said on standard
// error; the status stays what the run gave.
void ReportFailedOutput(const char* what) {
  const int error = errno;
  WriteLine(stderr, std::string("malvedon: the ") + what + " could not be written to standard output: " +
                        std::strerror(error));
}

}  // namespace

int RunProgram(int argc, const char* const* argv) {
#ifdef SIGPIPE
  // Output nobody reads must not end the run: the exit status is its answer
  // whether or not the status line could be written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const RunSettings settings = ReadCommandLine(argc, argv);
  AllowPrompts(!settings.noPrompt);
  int status = 0;
  const bool report = (settings.json || settings.verbose || settings.check || settings.writeOverlay) &&
                      !settings.showUsage && !settings.showVersion;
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
    for (const std::string& warning : runReport.warnings) WriteLine(stderr, "malvedon: warning: " + warning);
    const std::string failure = DescribeRunFailure(runReport);
    if (!failure.empty()) WriteLine(stderr, "malvedon: " + failure);
  }
  if (report && settings.json) {
    // Output for scripts ends its lines with a line feed alone everywhere,
    // so that every shell reads it alike.
    if (!WriteText(stdout, FormatJsonReport(runReport), LineEnds::kLineFeeds)) ReportFailedOutput("report");
  } else if (settings.showStatus) {
    // Where exit codes are 8 bits wide this is the only way to see the full
    // status.
    if (!WriteText(stdout, std::to_string(status) + "\n", LineEnds::kLineFeeds)) ReportFailedOutput("status line");
  }
  std::fflush(stdout);
  // --check answers same, different or undecided instead; the full status
  // stays in -s's line and the report.
  if (settings.check && report) return VerdictExitCode(DecideVerdict(runReport));
  return status;
}

}  // namespace malvedon
