/*
 * Makes one folder per process on first use, under /dev/shm where that exists, and writes and
 * removes files by name inside it.
 */
#include "fuzz/FuzzScratch.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace malvedon::fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::random_device seed;
    const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::filesystem::path path;
    // create_directory returns false when the name is already taken, so another number is drawn
    // until the folder is newly made.
    do {
      path = base / ("malvedon-fuzz-" + std::to_string(seed()));
    } while (!std::filesystem::create_directory(path));
    return path.string();
  }();
  return dir;
}

std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    // With no bytes to write, fopen has still created or emptied the file.
    if (size != 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

void RemoveScratchFile(const char* name) { std::remove((ScratchDir() + "/" + name).c_str()); }

}  // namespace malvedon::fuzz
