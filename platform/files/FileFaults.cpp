/*
 * Process-wide settings decide which file operations fail. One group of functions sets them, and
 * the file layer consults the other around its real calls. The byte budgets shrink with each
 * consultation, while the error numbers and the hook stay until set again.
 */
#include "platform/files/FileFaults.h"

#include <algorithm>

namespace malvedon {
namespace {

std::int64_t g_writeBudget = -1;  // bytes writable before injected failure; -1: no limit
std::int64_t g_readBudget = -1;   // bytes readable before injected failure; -1: no limit
std::int64_t g_endBudget = -1;    // bytes readable before an injected end of file; -1: no limit
int g_renameError = 0;
int g_reservationError = 0;
int g_truncationError = 0;
int g_closeError = 0;
void (*g_writeHook)() = nullptr;

// Charges what it grants, whether or not the caller then moves that much. From a budget of 10, two
// requests for 6 yield 6 and 4; the 0 left refuses further bytes, since only a negative budget
// means no limit.
std::uint64_t TakeFromBudget(std::int64_t& budget, std::uint64_t count) {
  if (budget < 0) return count;
  const std::uint64_t allowed = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(budget));
  // The minimum above keeps this from passing below 0, which would lift the limit.
  budget -= static_cast<std::int64_t>(allowed);
  return allowed;
}

}  // namespace

void FailWritesAfter(std::int64_t bytes) { g_writeBudget = bytes; }
void FailReadsAfter(std::int64_t bytes) { g_readBudget = bytes; }
void EndReadsAfter(std::int64_t bytes) { g_endBudget = bytes; }
void FailRenamesWith(int error) { g_renameError = error; }
void FailReservationsWith(int error) { g_reservationError = error; }
void FailTruncationsWith(int error) { g_truncationError = error; }
void FailClosesWith(int error) { g_closeError = error; }
void CallBeforeEachWrite(void (*hook)()) { g_writeHook = hook; }

std::uint64_t AllowedWriteBytes(std::uint64_t count) { return TakeFromBudget(g_writeBudget, count); }
std::uint64_t AllowedReadBytes(std::uint64_t count) { return TakeFromBudget(g_readBudget, count); }
// ReadFileBytes asks here first and passes the result to AllowedReadBytes, so a shortfall here
// raises no error.
std::uint64_t UnendedReadBytes(std::uint64_t count) { return TakeFromBudget(g_endBudget, count); }
int InjectedRenameError() { return g_renameError; }
int InjectedReservationError() { return g_reservationError; }
int InjectedTruncationError() { return g_truncationError; }
int InjectedCloseError() { return g_closeError; }

void CallWriteHook() {
  if (g_writeHook != nullptr) g_writeHook();
}

}  // namespace malvedon
