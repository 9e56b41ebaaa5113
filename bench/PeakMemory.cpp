// Runs a command and prints its peak resident set size in KiB, as the
// operating system accounts it, on standard output. POSIX only.
//
//   peak_memory COMMAND [ARGUMENT...]
//
// The command's own output goes where it would; this program's exit status
// is 0 whatever the command's own exit status (a command that cannot be
// started reports it on standard error).
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_memory COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("peak_memory: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("peak_memory: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("peak_memory: wait");
    return 1;
  }
  std::printf("%ld\n", static_cast<long>(usage.ru_maxrss));  // KiB on Linux
  return 0;
}
