// The room the process may still take: the figures read from the kernel's
// text, and the room a resource limit really leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/memory/AvailableMemory.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace malvedon {
namespace {

// A mixed system: controllers in numbered hierarchies of their own, and the unified hierarchy on
// the line with number 0 and no controller names. The memory path differs between the two, so
// picking the wrong line shows.
constexpr std::string_view kHybrid =
    "12:memory:/box/job\n"
    "11:cpu,cpuacct:/box\n"
    "1:name=systemd:/box\n"
    "0::/box/unified";

TEST(AvailableMemory, CgroupPathOfEachHierarchy) {
  struct Case {
    std::string_view text;
    bool unified;
    std::optional<std::string_view> path;
  };
  // With unified set, the line without controllers counts; otherwise the line whose
  // comma-separated list holds memory as a whole name, so memory_pressure does not match. A last
  // line without a newline is still read, and text without the fields gives no path.
  const Case cases[] = {
      {"0::/system.slice/cron.service\n", true, "/system.slice/cron.service"},
      {"0::/\n", true, "/"},
      {"0::/user.slice\n", false, std::nullopt},
      {kHybrid, false, "/box/job"},
      {kHybrid, true, "/box/unified"},
      {"7:cpuset,memory,pids:/shared\n", false, "/shared"},
      {"7:memory_pressure:/not-it\n5:memory:/it", false, "/it"},
      {"3:cpu:/a\n", false, std::nullopt},
      {"memory", false, std::nullopt},
      {"", true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CgroupPathIn(c.text, c.unified), c.path) << c.text;
}

TEST(AvailableMemory, FieldsOfMeminfoAndMemoryStat) {
  constexpr std::string_view kMeminfo =
      "MemTotal:       16384 kB\nMemFree:    100 kB\nMemAvailable:   20 kB\nSwapFree:          0 kB\n";
  constexpr std::string_view kStat = "active_anon 4096\ninactive_file 12288\nactive_file 8192\ntotal_active_file 1\n";
  struct Case {
    std::string_view text;
    std::string_view name;
    std::optional<std::uint64_t> value;
  };
  // A name must match from the start of its line to its end: Mem is no field, and active_file is
  // not found inside inactive_file, which comes first. A value followed by kB is multiplied, 20 kB
  // giving 20480, and others are taken as bytes. Too many digits saturate, and a value that is no
  // number gives none.
  const Case cases[] = {
      {kMeminfo, "MemAvailable", 20 * 1024},
      {kMeminfo, "SwapFree", 0},
      {kMeminfo, "MemTotal", 16384 * 1024},
      {kMeminfo, "Mem", std::nullopt},
      {kMeminfo, "Cached", std::nullopt},
      {kStat, "active_file", 8192},
      {kStat, "inactive_file", 12288},
      {kStat, "total_active_file", 1},
      {"big 99999999999999999999999\n", "big", UINT64_MAX},
      {"word: none\n", "word", std::nullopt},
      {"", "MemAvailable", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldIn(c.text, c.name), c.value) << c.name;
}

TEST(AvailableMemory, LimitFilesAndTheRoomTheyLeave) {
  EXPECT_EQ(LimitIn("1073741824\n"), std::uint64_t{1} << 30);
  EXPECT_EQ(LimitIn("9223372036854771712\n"), std::uint64_t{9223372036854771712u});
  // The word max sets no limit, and a number followed by anything but the line's end is not taken
  // as one either.
  EXPECT_EQ(LimitIn("max\n"), std::nullopt);
  EXPECT_EQ(LimitIn("12 kB\n"), std::nullopt);
  EXPECT_EQ(LimitIn(""), std::nullopt);

  struct Case {
    std::uint64_t limit, usage, cache, room;
  };
  // The room is the limit less the use that cannot be reclaimed: 1000 - (300 - 100) is 800.
  // Neither subtraction may go below 0: 1200 - 100 is already more than 1000, so nothing is left.
  const Case cases[] = {
      {1000, 300, 0, 700},
      {1000, 300, 100, 800},   // the cache is reclaimed before memory is refused
      {1000, 300, 500, 1000},  // more cache than use: the whole limit
      {1000, 1200, 100, 0},    // over the limit already
      {UINT64_MAX, 0, 0, UINT64_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CgroupRoom(c.limit, c.usage, c.cache), c.room) << c.limit << " " << c.usage << " " << c.cache;
}

TEST(AvailableMemory, TheHookStandsInForTheSystemsFigure) {
  const std::uint64_t system = SystemAvailableMemoryBytes();
  EXPECT_GT(system, std::uint64_t{16} << 20) << "a machine that runs the tests has some memory left";
  // Each call returns the figure set before, none at first, so a caller can restore it. Setting
  // none brings the system's figure back, as the last line checks.
  EXPECT_EQ(SetAvailableMemoryBytes(12345), std::nullopt);
  EXPECT_EQ(AvailableMemoryBytes(), 12345u);
  EXPECT_EQ(SetAvailableMemoryBytes(std::nullopt), 12345u);
  EXPECT_GT(AvailableMemoryBytes(), std::uint64_t{16} << 20);
}

#ifndef _WIN32
// In a child whose address space may grow by `room` bytes from what it
// maps now, the figure is at most that room and not far below it.
TEST(AvailableMemory, AnAddressSpaceLimitLeavesItsRoom) {
  constexpr std::uint64_t kRoom = std::uint64_t{256} << 20;
  // The limit is set in a child because a lowered hard limit cannot, without privilege, be raised
  // again and would bind every later test. The child reports by its exit status, as a failed
  // expectation there would not reach the parent.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    // The first number in statm is the whole mapped size in pages, the size RLIMIT_AS bounds. If
    // it cannot be read, pages stays 0 and the child exits with 3.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const auto mapped = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{static_cast<rlim_t>(mapped + kRoom), static_cast<rlim_t>(mapped + kRoom)};
    // Status 3 tells a failed setup from a wrong figure, which gives 1. _exit skips the exit
    // handlers and the flushing of output buffers copied from the parent.
    if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    const std::uint64_t room = SystemAvailableMemoryBytes();
    // The figure must be above 240 MiB and at most 256 MiB; the slack allows for mappings made
    // since the size was read. A lower figure fails whatever held it down.
    _exit(room <= kRoom && room > kRoom - (std::uint64_t{16} << 20) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only if the child ended by itself, not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace malvedon
