#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/memory/AvailableMemory.h"

// Linux gives every figure as text under /proc and /sys; elsewhere those
// files are missing and only the resource limits count.

namespace malvedon {
namespace {

// Room for the largest file read: a cgroup's memory.stat.
constexpr std::size_t kFileBytes = 8192;

// What the small file at `path` holds, cut to kFileBytes; none when it cannot
// be read.
std::optional<std::string_view> ReadSmallFile(const std::string& path, char (&buffer)[kFileBytes]) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::size_t length = 0;
  while (length < sizeof buffer) {
    const ssize_t n = read(fd, buffer + length, sizeof buffer - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  close(fd);
  return std::string_view(buffer, length);
}

std::optional<std::uint64_t> ReadLimit(const std::string& path) {
  char buffer[kFileBytes];
  const std::optional<std::string_view> text = ReadSmallFile(path, buffer);
  return text ? LimitIn(*text) : std::nullopt;
}

// The file cache the kernel counts in a cgroup's use: the sum of the two
// named fields of its memory.stat.
std::uint64_t FileCache(const std::string& dir, const char* active, const char* inactive) {
  char buffer[kFileBytes];
  const std::optional<std::string_view> text = ReadSmallFile(dir + "/memory.stat", buffer);
  if (!text) return 0;
  return FieldIn(*text, active).value_or(0) + FieldIn(*text, inactive).value_or(0);
}

// A first-version limit of 2^62 bytes or more is no limit: that hierarchy
// writes "none" as the largest page count.
constexpr std::uint64_t kNoLimitFrom = std::uint64_t{1} << 62;

// The room one cgroup leaves, the unified hierarchy's files in `dir`: memory
// up to memory.max, and the swap it may still use.
std::uint64_t UnifiedRoom(const std::string& dir, std::uint64_t swapFree) {
  const std::optional<std::uint64_t> limit = ReadLimit(dir + "/memory.max");
  if (!limit) return UINT64_MAX;
  const std::uint64_t usage = ReadLimit(dir + "/memory.current").value_or(0);
  std::uint64_t room = CgroupRoom(*limit, usage, FileCache(dir, "active_file", "inactive_file"));
  if (swapFree > 0) {
    const std::uint64_t swapLimit = ReadLimit(dir + "/memory.swap.max").value_or(UINT64_MAX);
    const std::uint64_t swapUsed = ReadLimit(dir + "/memory.swap.current").value_or(0);
    const std::uint64_t swapRoom = std::min(swapFree, swapLimit - std::min(swapLimit, swapUsed));
    room = swapRoom > UINT64_MAX - room ? UINT64_MAX : room + swapRoom;
  }
  return room;
}

// The same for a cgroup of the first version: memory up to
// memory.limit_in_bytes, then swap, both together at most up to
// memory.memsw.limit_in_bytes where swap is counted.
std::uint64_t FirstVersionRoom(const std::string& dir, std::uint64_t swapFree) {
  const std::optional<std::uint64_t> limit = ReadLimit(dir + "/memory.limit_in_bytes");
  if (!limit || *limit >= kNoLimitFrom) return UINT64_MAX;
  const std::uint64_t usage = ReadLimit(dir + "/memory.usage_in_bytes").value_or(0);
  const std::uint64_t cache = FileCache(dir, "total_active_file", "total_inactive_file");
  std::uint64_t room = CgroupRoom(*limit, usage, cache);
  if (swapFree > 0) {
    room = swapFree > UINT64_MAX - room ? UINT64_MAX : room + swapFree;
    const std::optional<std::uint64_t> both = ReadLimit(dir + "/memory.memsw.limit_in_bytes");
    if (both && *both < kNoLimitFrom)
      room = std::min(room, CgroupRoom(*both, ReadLimit(dir + "/memory.memsw.usage_in_bytes").value_or(0), cache));
  }
  return room;
}

// The least room the cgroup at `path` of the hierarchy mounted at `mount`,
// and every cgroup above it up to the mount's root, leave. A level whose
// folder is not there (a container sees its own cgroup as the root) limits
// nothing.
std::uint64_t HierarchyRoom(const std::string& mount, std::string_view path, bool unified, std::uint64_t swapFree) {
  std::uint64_t room = UINT64_MAX;
  std::string level(path);
  while (!level.empty() && level.back() == '/') level.pop_back();
  for (;;) {
    const std::string dir = mount + level;
    room = std::min(room, unified ? UnifiedRoom(dir, swapFree) : FirstVersionRoom(dir, swapFree));
    if (level.empty()) break;
    level.resize(level.rfind('/'));
  }
  return room;
}

// Where the unified hierarchy is mounted with the memory controller in it:
// on its own, or beside the first version's hierarchies.
std::optional<std::string> UnifiedMemoryMount() {
  for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    char buffer[kFileBytes];
    const std::optional<std::string_view> controllers =
        ReadSmallFile(std::string(mount) + "/cgroup.controllers", buffer);
    if (!controllers) continue;
    for (std::string_view rest = *controllers; !rest.empty();) {
      const std::size_t blank = rest.find_first_of(" \n");
      if (rest.substr(0, blank) == "memory") return std::string(mount);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
  }
  return std::nullopt;
}

std::uint64_t CgroupsRoom(std::uint64_t swapFree) {
  char buffer[kFileBytes];
  const std::optional<std::string_view> text = ReadSmallFile("/proc/self/cgroup", buffer);
  if (!text) return UINT64_MAX;
  if (const std::optional<std::string> mount = UnifiedMemoryMount()) {
    if (const std::optional<std::string_view> path = CgroupPathIn(*text, true))
      return HierarchyRoom(*mount, *path, true, swapFree);
  }
  if (const std::optional<std::string_view> path = CgroupPathIn(*text, false))
    return HierarchyRoom("/sys/fs/cgroup/memory", *path, false, swapFree);
  return UINT64_MAX;
}

// The room under the process's address-space and data-size limits.
std::uint64_t ResourceLimitRoom() {
  rlimit space{};
  rlimit data{};
  const bool spaceLimited = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
  const bool dataLimited = getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
  if (!spaceLimited && !dataLimited) return UINT64_MAX;
  // /proc/self/statm: total size, resident, shared, text, library, data and
  // stack, in pages.
  std::uint64_t pages[6] = {};
  char buffer[kFileBytes];
  if (const std::optional<std::string_view> statm = ReadSmallFile("/proc/self/statm", buffer)) {
    std::string_view rest = *statm;
    for (std::uint64_t& field : pages) {
      const std::size_t blank = rest.find(' ');
      field = LimitIn(rest.substr(0, blank)).value_or(0);
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  const auto page = static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
  std::uint64_t room = UINT64_MAX;
  const auto roomUnder = [&](const rlimit& limit, std::uint64_t usedPages) {
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t used = usedPages > UINT64_MAX / page ? UINT64_MAX : usedPages * page;
    return cap - std::min(cap, used);
  };
  if (spaceLimited) room = std::min(room, roomUnder(space, pages[0]));
  if (dataLimited) room = std::min(room, roomUnder(data, pages[5]));
  return room;
}

}  // namespace

std::uint64_t SystemAvailableMemoryBytes() {
  std::uint64_t room = ResourceLimitRoom();
  std::uint64_t swapFree = 0;
  char buffer[kFileBytes];
  if (const std::optional<std::string_view> meminfo = ReadSmallFile("/proc/meminfo", buffer)) {
    swapFree = FieldIn(*meminfo, "SwapFree").value_or(0);
    if (const std::optional<std::uint64_t> available = FieldIn(*meminfo, "MemAvailable"))
      room = std::min(room, *available > UINT64_MAX - swapFree ? UINT64_MAX : *available + swapFree);
  }
  return std::min(room, CgroupsRoom(swapFree));
}

}  // namespace malvedon
