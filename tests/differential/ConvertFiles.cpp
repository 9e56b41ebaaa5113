// Loads and converts BMP files as the run loads its images, and writes one
// line per file: its name, the status, and a 64-bit FNV-1a hash of the whole
// converted block (header and pixels), or "-" when it failed. Built for both
// platforms from the same code, so that the screen device of our own can be
// held against the platform's GDI; one start serves a whole list of files.
//
//   convert_files [--strip-bytes=N] [--read-v4] LIST RESULTS [IMAGES_FOLDER]
//
// LIST holds one file name per line. With IMAGES_FOLDER, each converted
// image is also written there as <name>.bmp. --strip-bytes sets the size of
// the strips images are converted in; 0 converts every image whole, as the
// platform is given a whole image. --read-v4 reads the files as the tool's
// option of that name does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bitmap/BmpWriter.h"
#include "convert/DeviceDib.h"
#include "platform/memory/MemoryReuse.h"
#include "run/ImageSlots.h"

namespace {

std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The file name without its folders, to name results and images by.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    if (c != '\r') line.push_back(static_cast<char>(c));
  }
  return c != EOF || !line.empty();
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kStripOption = "--strip-bytes=";
  malvedon::BmpReadOptions options;
  for (; argc > 1 && std::string_view(argv[1]).substr(0, 2) == "--"; --argc, ++argv) {
    const std::string_view option = argv[1];
    if (option.substr(0, kStripOption.size()) == kStripOption) {
      malvedon::SetStripBytes(std::strtoull(argv[1] + kStripOption.size(), nullptr, 10));
    } else if (option == "--read-v4") {
      options.readV4Headers = true;
    } else {
      argc = 0;  // an unknown option: print the usage
      break;
    }
  }
  if (argc < 3 || argc > 4) {
    std::fputs("usage: convert_files [--strip-bytes=N] [--read-v4] LIST RESULTS [IMAGES_FOLDER]\n", stderr);
    return 2;
  }
  // The memory setting the tool makes at its start.
  malvedon::KeepFreedMemoryForReuse();
  std::FILE* list = std::fopen(argv[1], "rb");
  if (!list) {
    std::fprintf(stderr, "convert_files: cannot open %s\n", argv[1]);
    return 2;
  }
  std::FILE* results = std::fopen(argv[2], "wb");
  if (!results) {
    std::fprintf(stderr, "convert_files: cannot write %s\n", argv[2]);
    std::fclose(list);
    return 2;
  }
  const std::string images = argc == 4 ? std::string(argv[3]) + "/" : std::string();
  std::string name;
  while (ReadLine(list, name)) {
    if (name.empty()) continue;
    malvedon::ImageSlot slot;
    const int status = malvedon::LoadImageSlot(slot, name, nullptr, nullptr, options);
    std::fprintf(results, "%s %d ", BaseName(name).c_str(), status);
    if (status == 0 && slot.block) {
      const auto& bytes = slot.block->bytes;
      std::fprintf(results, "%016llx\n",
                   static_cast<unsigned long long>(HashBytes(bytes.data(), bytes.size())));
      if (!images.empty()) malvedon::SaveBmpFile(images + BaseName(name) + ".bmp", &*slot.block);
    } else {
      std::fputs("-\n", results);
    }
    // Written as it goes, so that a crash still shows the files before it.
    std::fflush(results);
  }
  std::fclose(list);
  const bool written = std::fclose(results) == 0;
  return written ? 0 : 2;
}
