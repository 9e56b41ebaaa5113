// The program as a whole: command line in, process status out.
#pragma once

namespace malvedon {

// Reads the command line, prints the usage text or performs one comparison
// run, prints the status when -s asks for it (0 after the usage text), and
// returns the process status. A closed standard output changes no status.
int RunProgram(int argc, const char* const* argv);

}  // namespace malvedon
