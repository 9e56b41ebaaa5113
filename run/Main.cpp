// Entry point of malvedon: compares two BMP images and answers through the
// exit status.
#include "platform/memory/MemoryReuse.h"
#include "run/Program.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "platform/files/WindowsPaths.h"
#endif

#ifdef _WIN32
// Windows hands the command line over as UTF-16; the tool carries it as
// UTF-8, so that a name outside the code page names exactly its own file.
int wmain(int argc, wchar_t** argv) {
  malvedon::KeepFreedMemoryForReuse();
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(malvedon::FromWide(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& a : args) pointers.push_back(a.c_str());
  pointers.push_back(nullptr);
  return malvedon::RunProgram(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
  // A run frees large blocks and allocates them again at the same sizes;
  // keeping freed memory saves faulting the pages in anew.
  malvedon::KeepFreedMemoryForReuse();
  return malvedon::RunProgram(argc, argv);
}
#endif
