// What a conversion is said to take holds what it really takes: the growth of
// a child's resident memory while it converts, for every route, in strips and
// whole.
#include "convert/ConversionMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "TestFiles.h"
#include "convert/ConvertDibDepth.h"
#include "convert/DeviceDib.h"
#include "platform/memory/AvailableMemory.h"

// Resident memory is read from /proc; under the sanitizer it also holds the
// sanitizer's own, which grows with every allocation.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define MALVEDON_RESIDENT_MEMORY_MEASURED 1
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace malvedon {
namespace {

#ifdef MALVEDON_RESIDENT_MEMORY_MEASURED
std::optional<std::uint64_t> StatusField(const char* name) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, status)) > 0;) text.append(buffer, n);
  std::fclose(status);
  return FieldIn(text, name);
}

// How far a child's resident memory grows while it runs `work`: its peak,
// reset as the child starts, less what it held then. None where the peak
// cannot be reset or read.
std::optional<std::uint64_t> ResidentGrowth(const std::function<void()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::uint64_t growth = UINT64_MAX;  // not measured
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    const bool reset = clear && std::fputs("5", clear) >= 0;
    if (clear && std::fclose(clear) == 0 && reset) {
      const std::optional<std::uint64_t> before = StatusField("VmRSS");
      work();
      const std::optional<std::uint64_t> peak = StatusField("VmHWM");
      if (before && peak) growth = *peak > *before ? *peak - *before : 0;
    }
    const bool sent = write(channel[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  std::uint64_t growth = UINT64_MAX;
  const bool read = child > 0 && ::read(channel[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (!read || growth == UINT64_MAX) return std::nullopt;
  return growth;
}
#endif

TEST(ConversionMemory, HoldsWhatEachRouteTakes) {
#ifndef MALVEDON_RESIDENT_MEMORY_MEASURED
  GTEST_SKIP() << "resident memory cannot be measured here";
#else
  struct Case {
    const char* what;
    std::uint16_t bits;
    std::uint32_t compression;
  };
  const Case cases[] = {
      {"1-bit", 1, BI_RGB},           {"8-bit", 8, BI_RGB},       {"BI_RLE4", 4, BI_RLE4},
      {"BI_RLE8", 8, BI_RLE8},        {"16-bit", 16, BI_RGB},     {"32-bit", 32, BI_RGB},
      {"16-bit 5-6-5", 16, BI_BITFIELDS}, {"2-bit, not drawn", 2, BI_RGB},
  };
  // The small tables and objects a conversion makes besides, and the pages
  // the child touches anyway.
  constexpr std::uint64_t kSlack = std::uint64_t{2} << 20;
  std::mt19937 random(22);
  for (const bool whole : {false, true}) {
    const std::uint64_t previous = SetStripBytes(whole ? 0 : kStripBytes);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (whole ? ", whole" : ", in strips"));
      std::optional<DibBlock> source =
          test::LoadBmpBytes(test::MakeBmpBytes(test::RandomBmpFields(random, c.bits, c.compression, 1500, 1200)));
      ASSERT_TRUE(source);
      const ConversionMemory need = EstimateConversionMemory(*source);
      EXPECT_GE(need.resultBytes, kInfoHeaderBytes + 4500u * 1200u);
      const std::optional<std::uint64_t> growth =
          ResidentGrowth([&] { const std::optional<DibBlock> converted = ConvertDibDepth(*source, 24, BI_RGB); });
      if (!growth) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
      EXPECT_LE(*growth, need.freedBytes + need.keptBitmapBytes + need.resultBytes + kSlack);
    }
    SetStripBytes(previous);
  }
#endif
}

TEST(ConversionMemory, A24BitImageIsNotConverted) {
  const std::optional<DibBlock> block = test::LoadBmpBytes(test::MakeBmpBytes(test::BmpFields()));
  ASSERT_TRUE(block);
  const ConversionMemory need = EstimateConversionMemory(*block);
  EXPECT_EQ(need.resultBytes + need.freedBytes + need.keptBitmapBytes, 0u);
}

}  // namespace
}  // namespace malvedon
