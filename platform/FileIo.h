// Byte-stream file access: open for reading, create or truncate for writing,
// read and write a given count, seek, and close. Names are opened as given,
// relative to the working directory; no other directory is searched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/FileFaults.h"

namespace malvedon {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// An open file; closed when it goes out of scope or by CloseFile.
struct PlatformFile {
  std::unique_ptr<std::FILE, FileCloser> stream;
  bool readFailed = false;  // a read ended in an error, not at the end of the file
};

enum class SeekFrom { kStart, kCurrent };

// Opens an existing file for reading. False when it cannot be opened.
bool OpenFileForReading(const std::string& name, PlatformFile& file);
// Creates a file for writing, truncating an existing one.
bool CreateFileForWriting(const std::string& name, PlatformFile& file);

// Reads up to `count` bytes into `buffer`; returns the number read, less than
// `count` only at the end of the file or on an error (which FileReadFailed
// then tells).
std::uint64_t ReadFileBytes(PlatformFile& file, void* buffer, std::uint64_t count);
// True once a read of this file has failed with an error; the end of the
// file is no error.
bool FileReadFailed(const PlatformFile& file);
// Writes `count` bytes; false when not all were written.
bool WriteFileBytes(PlatformFile& file, const void* buffer, std::uint64_t count);
// Moves the position; false when the position would be negative or the
// stream refuses.
bool SeekFile(PlatformFile& file, std::int64_t offset, SeekFrom from);
// Current position, or -1 when it cannot be told.
std::int64_t FilePosition(PlatformFile& file);
// Length of the file in bytes, or -1 when it cannot be told. The position is
// kept.
std::int64_t FileLength(PlatformFile& file);
// Closes the file; false when flushing or closing failed.
bool CloseFile(PlatformFile& file);

}  // namespace malvedon
