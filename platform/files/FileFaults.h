// Test hooks of the file layer: writes, reads, renames, reservations of
// space, changes of length and closes that fail on purpose, and a call made
// before every write of a whole file, so that the tests can show what a
// fault at any point leaves behind. All are off unless a test switches them
// on.
#pragma once

#include <cstdint>

namespace malvedon {

// From now on, writes fail once `bytes` more bytes have been written in all
// (a write that would cross the limit writes up to it and fails, as a full
// disk does). A negative value switches write failure off.
void FailWritesAfter(std::int64_t bytes);

// From now on, reads fail with an input/output error once `bytes` more bytes
// have been read in all (a read that would cross the limit reads up to it).
// A negative value switches read failure off.
void FailReadsAfter(std::int64_t bytes);

// From now on, reads find the end of the file once `bytes` more bytes have
// been read in all, without an error: a file that shrinks while it is read.
// A negative value switches it off.
void EndReadsAfter(std::int64_t bytes);

// Renames that replace a file fail with the system error `error` (for
// example EBUSY or EXDEV); 0 switches rename failure off.
void FailRenamesWith(int error);

// Reserving the space of a file rewritten in place (fallocate; on Windows,
// setting its new length first) fails with the system error `error`, for
// example EOPNOTSUPP as on a file system that cannot reserve space; 0
// switches it off.
void FailReservationsWith(int error);

// Setting the length of a file rewritten in place (ftruncate; on Windows,
// putting back its old length) fails with `error`; 0 switches it off.
void FailTruncationsWith(int error);

// Closing a file after writing it fails with `error`, as a close that
// reports a failed write-back does: the file is closed all the same. 0
// switches it off.
void FailClosesWith(int error);

// `hook` is called before each write of WriteWholeFile; nullptr removes it.
void CallBeforeEachWrite(void (*hook)());

// What the file layer's own code consults. Each takes `count` bytes from the
// write or read budget and yields how many may go through; the errors are 0
// when the call is not to fail.
std::uint64_t AllowedWriteBytes(std::uint64_t count);
std::uint64_t AllowedReadBytes(std::uint64_t count);
std::uint64_t UnendedReadBytes(std::uint64_t count);
int InjectedRenameError();
int InjectedReservationError();
int InjectedTruncationError();
int InjectedCloseError();
void CallWriteHook();

}  // namespace malvedon
