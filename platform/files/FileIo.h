// Byte-stream file access: open for reading, create or truncate for writing,
// read and write a given count, seek, and close. Names are opened as given,
// relative to the working directory; no other directory is searched. A file
// can also be opened over bytes in memory, which every read, seek, position,
// length and close function treats as it treats a file on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/FileFaults.h"

namespace malvedon {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Bytes in memory read as a file; the bytes belong to the caller.
struct MemorySource {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::int64_t position = 0;  // may lie past the end, as a disk file's may
};

// An open file, on disk (`stream`) or in memory (`memory`), or neither when
// closed; a file on disk is closed when it goes out of scope or by CloseFile.
struct PlatformFile {
  std::unique_ptr<std::FILE, FileCloser> stream;
  std::optional<MemorySource> memory;
  bool readFailed = false;  // a read ended in an error, not at the end of the file
};

enum class SeekFrom { kStart, kCurrent };

// Opens an existing file for reading, at position 0. False when it cannot be
// opened (errno tells why); `file` is then closed.
bool OpenFileForReading(const std::string& name, PlatformFile& file);
// Opens the `size` bytes at `data` for reading as a file of that length, at
// position 0. The bytes are not copied: they must stay as they are until the
// file is closed. False, with `file` closed, when `data` is null and `size`
// is not 0, or when `size` is beyond what a position can hold.
bool OpenMemoryForReading(const std::uint8_t* data, std::uint64_t size, PlatformFile& file);
// Creates a file for writing, truncating an existing one.
bool CreateFileForWriting(const std::string& name, PlatformFile& file);

// Reads up to `count` bytes from the position into `buffer` and moves the
// position past them; returns the number read, less than `count` only at the
// end of the file or on an error (which FileReadFailed then tells). At or past
// the end it reads nothing, which is no error. An injected read failure
// (FailReadsAfter) fails a read of either source alike, with errno EIO.
std::uint64_t ReadFileBytes(PlatformFile& file, void* buffer, std::uint64_t count);
// True once a read of this file has failed with an error; the end of the
// file is no error.
bool FileReadFailed(const PlatformFile& file);
// Writes `count` bytes; false when not all were written. A file in memory
// cannot be written.
bool WriteFileBytes(PlatformFile& file, const void* buffer, std::uint64_t count);
// Moves the position to `offset` from the start or from the current
// position; a position past the end is allowed (reads there yield nothing).
// False, with the position kept, when it would be negative or the stream
// refuses.
bool SeekFile(PlatformFile& file, std::int64_t offset, SeekFrom from);
// Current position, or -1 when it cannot be told (or the file is closed).
std::int64_t FilePosition(PlatformFile& file);
// Length of the file in bytes, or -1 when it cannot be told (or the file is
// closed). The position is kept.
std::int64_t FileLength(PlatformFile& file);
// Closes the file; false when flushing or closing failed, or when it was not
// open. Afterwards every function treats it as closed.
bool CloseFile(PlatformFile& file);

}  // namespace malvedon
