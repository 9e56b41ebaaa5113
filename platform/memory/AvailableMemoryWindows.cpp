// Windows counts memory as it is committed: an allocation past the job's
// limit or the system's commit limit fails, and the process lives on.
#include <windows.h>

// GetProcessMemoryInfo from KERNEL32, as Windows 7 and later have it.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <algorithm>

#include "platform/memory/AvailableMemory.h"

namespace malvedon {
namespace {

// The room under the memory limits of the job the process runs in, if any.
// A job-wide limit is shared with the job's other processes, whose use the
// process cannot see: only its own counts.
std::uint64_t JobRoom() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr))
    return UINT64_MAX;
  const DWORD flags = job.BasicLimitInformation.LimitFlags;
  if ((flags & (JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY)) == 0) return UINT64_MAX;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  std::uint64_t used = 0;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters))
    used = counters.PrivateUsage;
  std::uint64_t room = UINT64_MAX;
  if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
    room = std::min<std::uint64_t>(room, job.ProcessMemoryLimit - std::min<std::uint64_t>(job.ProcessMemoryLimit, used));
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)
    room = std::min<std::uint64_t>(room, job.JobMemoryLimit - std::min<std::uint64_t>(job.JobMemoryLimit, used));
  return room;
}

}  // namespace

std::uint64_t SystemAvailableMemoryBytes() {
  std::uint64_t room = JobRoom();
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // ullAvailPageFile is what the process may still commit: the physical
  // memory and the page file still free, as far as the commit limit goes.
  if (GlobalMemoryStatusEx(&status)) room = std::min({room, status.ullAvailPageFile, status.ullAvailVirtual});
  return room;
}

}  // namespace malvedon
