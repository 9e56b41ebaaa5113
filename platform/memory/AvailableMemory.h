// How much more memory the process may take before an allocation fails or
// the system ends the process for taking it. A run compares it with what its
// large buffers will need before it allocates them, so that a run that cannot
// fit fails with a status and a reason instead of being killed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace malvedon {

// The bytes the process may still take: the least of the room its memory
// cgroup and every cgroup above it leave (limit less use, file cache not
// counted as use), the room under its address-space and data-size limits,
// and the machine's available memory and free swap (Linux); the room under
// its job object's memory limits and the memory it may still commit
// (Windows). UINT64_MAX when nothing limits it or nothing can be read. Every
// call reads the figures anew (a few small files on Linux), so a run asks
// once.
std::uint64_t AvailableMemoryBytes();

// Test hook: makes AvailableMemoryBytes give `bytes` instead of the system's
// figure (none: the system's again). Returns the previous setting.
std::optional<std::uint64_t> SetAvailableMemoryBytes(std::optional<std::uint64_t> bytes);

// The system's own figure, whatever the hook says (AvailableMemoryPosix.cpp,
// AvailableMemoryWindows.cpp).
std::uint64_t SystemAvailableMemoryBytes();

// Reading Linux's figures from the text the kernel gives them in.

// The process's cgroup in the text of /proc/self/cgroup: that of the unified
// hierarchy ("0::/path") when `unified`, else that of the memory controller
// of the first version ("4:memory:/path", the controller maybe one of
// several). None when the text has no such line.
std::optional<std::string_view> CgroupPathIn(std::string_view text, bool unified);

// The number after `name` where a line starts with it, followed by a colon
// or blanks: "inactive_file 1024" (memory.stat) gives 1024, "MemAvailable:
// 20 kB" (/proc/meminfo) 20480. None when no line holds it.
std::optional<std::uint64_t> FieldIn(std::string_view text, std::string_view name);

// A cgroup's limit as its file gives it: a number, or none for "max" (no
// limit) and text that is no number.
std::optional<std::uint64_t> LimitIn(std::string_view text);

// The room a cgroup leaves: its limit less its use, the file cache in it
// (which the kernel reclaims before it refuses memory) not counted as use,
// and at most the limit.
std::uint64_t CgroupRoom(std::uint64_t limit, std::uint64_t usage, std::uint64_t fileCache);

}  // namespace malvedon
