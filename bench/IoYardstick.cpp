// The I/O yardstick for whole runs: reads two files whole into fresh
// zero-filled blocks, as the tool's loader does, and writes one file as long
// as the second (the size of the difference image the tool writes). A run
// cannot be faster than this; the benchmark script times both side by side.
//
//   io_yardstick A B OUT
#include <cstdio>
#include <string>

#include "bitmap/MemoryBlock.h"
#include "platform/FileIo.h"

namespace {

bool ReadWhole(const std::string& name, malvedon::ByteBuffer& bytes) {
  malvedon::PlatformFile file;
  if (!malvedon::OpenFileForReading(name, file)) return false;
  const std::int64_t length = malvedon::FileLength(file);
  if (length < 0 || !malvedon::AllocateZeroedBlock(bytes, static_cast<std::uint64_t>(length)))
    return false;
  return malvedon::ReadFileBytes(file, bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_yardstick A B OUT\n");
    return 2;
  }
  malvedon::ByteBuffer first;
  malvedon::ByteBuffer second;
  if (!ReadWhole(argv[1], first) || !ReadWhole(argv[2], second)) {
    std::fprintf(stderr, "io_yardstick: cannot read the inputs\n");
    return 1;
  }
  malvedon::PlatformFile out;
  if (!malvedon::CreateFileForWriting(argv[3], out) ||
      !malvedon::WriteFileBytes(out, second.data(), second.size()) || !malvedon::CloseFile(out)) {
    std::fprintf(stderr, "io_yardstick: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
