// Entry point of malvedon: compares two BMP images and answers through the
// exit status.
#include "platform/memory/MemoryReuse.h"
#include "run/Program.h"

int main(int argc, char** argv) {
  // A run frees large blocks and allocates them again at the same sizes;
  // keeping freed memory saves faulting the pages in anew.
  malvedon::KeepFreedMemoryForReuse();
  return malvedon::RunProgram(argc, argv);
}
