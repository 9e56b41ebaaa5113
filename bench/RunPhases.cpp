// Times the steps of a run without a report, one by one, with the library's
// own functions called as the tool calls them: both loads, then the one
// sweep where it applies (else both pre-filters, the difference and the
// final filter), then the save. Prints one line per step on standard error
// (name, milliseconds) and the measure on standard output; the file written
// is the one `malvedon -1:A -2:B -b:WIDTH -d:OUT` writes.
//
//   run_phases A B OUT [WIDTH]     (WIDTH: the filter width, 15 by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bitmap/BmpWriter.h"
#include "bitmap/Status.h"
#include "compare/BoxFilter.h"
#include "compare/DiffImages.h"
#include "compare/FilteredDifference.h"
#include "platform/gdi/Prompts.h"
#include "platform/memory/MemoryReuse.h"
#include "run/ComparisonRun.h"
#include "run/ImageSlots.h"
#include "run/RunMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Prints the time since `since` under `name` and restarts it.
void Phase(const char* name, Clock::time_point& since) {
  const Clock::time_point now = Clock::now();
  const std::chrono::duration<double, std::milli> ms = now - since;
  std::fprintf(stderr, "%-14s %9.3f ms\n", name, ms.count());
  since = now;
}

int Fail(const char* step, int status) {
  std::fprintf(stderr, "run_phases: %s failed with status %d\n", step, status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: run_phases A B OUT [WIDTH]\n");
    return 2;
  }
  int width = 15;
  if (argc == 5) {
    char* end = nullptr;
    const long value = std::strtol(argv[4], &end, 10);
    if (*argv[4] == '\0' || *end != '\0' || value < -1000 || value > 1000) {
      std::fprintf(stderr, "run_phases: WIDTH must be a whole number, not '%s'\n", argv[4]);
      return 2;
    }
    width = static_cast<int>(value);
  }
  // As the tool's start does: freed blocks stay for the next ones, and a
  // timed run never waits for an answer.
  malvedon::KeepFreedMemoryForReuse();
  malvedon::AllowPrompts(false);

  malvedon::ImageSlot first;
  malvedon::ImageSlot second;
  malvedon::RunMemory memory;
  const malvedon::BmpReadOptions options;
  const Clock::time_point start = Clock::now();
  Clock::time_point since = start;

  int s = malvedon::LoadImageSlot(first, argv[1], nullptr, nullptr, options, &memory);
  if (s < 0) return Fail("loading the first image", s);
  Phase("load_first", since);
  s = malvedon::LoadImageSlot(second, argv[2], nullptr, nullptr, options, &memory);
  if (s < 0) return Fail("loading the second image", s);
  Phase("load_second", since);

  int measure = malvedon::kStatusNoMeasure;
  if (width != 0 && malvedon::CanSweepFilteredDifference(*first.block, *second.block, width)) {
    malvedon::FilteredDifference sweep;
    malvedon::SweepStep failed = malvedon::SweepStep::kNone;
    if (!malvedon::StartFilteredDifference(sweep, *first.block, *second.block, width, failed))
      return Fail("starting the sweep", malvedon::kStatusNoFilterMemory);
    measure = malvedon::FinishFilteredDifference(sweep);
    Phase("sweep", since);
  } else {
    if (width != 0) {
      s = malvedon::SmoothImage(first.block, width);
      if (s < 0) return Fail("smoothing the first image", s);
      Phase("smooth_first", since);
      s = malvedon::SmoothImage(second.block, width);
      if (s < 0) return Fail("smoothing the second image", s);
      Phase("smooth_second", since);
    }
    s = malvedon::DiffImages(first.block, second.block);
    if (s < 0) return Fail("the difference", s);
    Phase("difference", since);
    if (width != 0) {
      measure = malvedon::BoxFilterImage(second.block, width);
      if (measure < 0) return Fail("the final filter", measure);
      Phase("final_filter", since);
    }
  }

  std::string reason;
  if (!malvedon::SaveBmpFile(argv[3], &*second.block, &reason)) {
    std::fprintf(stderr, "run_phases: cannot write %s: %s\n", argv[3], reason.c_str());
    return 1;
  }
  Phase("save", since);
  malvedon::ReleaseImageSlot(first);
  malvedon::ReleaseImageSlot(second);
  since = start;
  Phase("total", since);
  std::printf("%d\n", measure);
  return 0;
}
