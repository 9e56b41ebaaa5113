// Fuzz target: a whole comparison run. The last three input bytes are the
// options (filter width, pre-filter mode and --read-v4, where the two files
// split); the bytes before them are the two files. The run takes its images
// by name, so they go to files in a scratch folder. Each input is run twice,
// with a report (the steps one by one) and without (one sweep where it
// applies): the two must end with the same status and write the same
// difference file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bitmap/MemoryBlock.h"
#include "fuzz/FuzzScratch.h"
#include "platform/memory/MemoryReuse.h"
#ifdef MALVEDON_OWN_SCREEN_DEVICE
#include "platform/screen/ScreenDevice.h"
#endif
#include "run/ComparisonRun.h"
#include "run/RunReport.h"

namespace {

// The file's bytes, or "absent" when there is none.
std::string ReadWritten(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "absent";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace malvedon;
  static const std::uint64_t previous = SetMaxBlockBytes(std::uint64_t{1} << 20);
  (void)previous;
  // The memory setting the tool makes at its start.
  static const bool freedMemoryKept = KeepFreedMemoryForReuse();
  (void)freedMemoryKept;
#ifdef MALVEDON_OWN_SCREEN_DEVICE
  // Only the screen device of our own has a store limit to lower; the
  // platform's GDI keeps its own.
  static const std::uint64_t previousSurface = SetMaxSurfaceBytes(std::uint64_t{1} << 20);
  (void)previousSurface;
#endif
  if (size < 3) return 0;
  const std::size_t body = size - 3;
  const std::uint8_t* options = data + body;
  const std::size_t split = body * options[2] / 255;

  RunSettings settings;
  settings.firstImageName = fuzz::WriteScratchFile("first.bmp", data, split);
  settings.secondImageName = fuzz::WriteScratchFile("second.bmp", data + split, body - split);
  settings.differenceImageName = fuzz::ScratchDir() + "/difference.bmp";
  settings.writeDifference = true;
  // Widths -4 to 19 cover the negative, zero, even and over-15 cases.
  settings.filterWidth = static_cast<int>(options[0] % 24) - 4;
  settings.preFilter = (options[1] & 1) != 0;
  settings.readV4 = (options[1] & 2) != 0;
  malvedon::RunReport report;
  const int stepByStep = RunComparison(settings, &report);
  const std::string stepByStepFile = ReadWritten(settings.differenceImageName);
  fuzz::RemoveScratchFile("difference.bmp");
  const int swept = RunComparison(settings);
  if (swept != stepByStep || ReadWritten(settings.differenceImageName) != stepByStepFile) std::abort();

  fuzz::RemoveScratchFile("first.bmp");
  fuzz::RemoveScratchFile("second.bmp");
  fuzz::RemoveScratchFile("difference.bmp");
  return 0;
}
