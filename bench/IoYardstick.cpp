// The I/O yardstick for whole runs: reads two files whole into fresh
// zero-filled blocks, as a plain program does (a vector of the file's size
// from the C++ library's allocator, page faults and all), and writes one
// file as long as the second (the size of the difference image the tool
// writes). The benchmark script times both side by side.
//
//   io_yardstick A B OUT
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/files/FileIo.h"

namespace {

bool ReadWhole(const std::string& name, std::vector<std::uint8_t>& bytes) {
  malvedon::PlatformFile file;
  if (!malvedon::OpenFileForReading(name, file)) return false;
  const std::int64_t length = malvedon::FileLength(file);
  if (length < 0) return false;
  try {
    bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return malvedon::ReadFileBytes(file, bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_yardstick A B OUT\n");
    return 2;
  }
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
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
