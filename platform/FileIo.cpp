#include "platform/FileIo.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace malvedon {
namespace {

std::int64_t g_writeBudget = -1;  // bytes writable before injected failure; -1: no limit

int Seek64(std::FILE* f, std::int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, offset, whence);
#else
  return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t Tell64(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return static_cast<std::int64_t>(ftello(f));
#endif
}

// Streams go unbuffered: the tool reads and writes a few headers and then
// whole pixel arrays, which a buffer would only copy, and a buffer taken
// from the heap between two images would split the memory the first image
// freed, which the second could otherwise reuse whole.
std::FILE* OpenUnbuffered(const std::string& name, const char* mode) {
  std::FILE* f = std::fopen(name.c_str(), mode);
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

bool OpenFileForReading(const std::string& name, PlatformFile& file) {
  file.stream.reset(OpenUnbuffered(name, "rb"));
  return file.stream != nullptr;
}

bool CreateFileForWriting(const std::string& name, PlatformFile& file) {
  file.stream.reset(OpenUnbuffered(name, "wb"));
  return file.stream != nullptr;
}

bool CreateNewFileForWriting(const std::string& name, PlatformFile& file) {
#ifdef _WIN32
  const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  file.stream.reset(_fdopen(fd, "wb"));
  if (!file.stream) _close(fd);
#else
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file.stream.reset(fdopen(fd, "wb"));
  if (!file.stream) close(fd);
#endif
  return file.stream != nullptr;
}

bool ReplaceFileWith(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool DeleteFileNamed(const std::string& name) { return std::remove(name.c_str()) == 0; }

std::uint64_t ReadFileBytes(PlatformFile& file, void* buffer, std::uint64_t count) {
  if (!file.stream || count == 0) return 0;
  return std::fread(buffer, 1, static_cast<std::size_t>(count), file.stream.get());
}

bool WriteFileBytes(PlatformFile& file, const void* buffer, std::uint64_t count) {
  if (!file.stream) return false;
  if (count == 0) return true;
  std::uint64_t allowed = count;
  if (g_writeBudget >= 0) {
    allowed = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(g_writeBudget));
    g_writeBudget -= static_cast<std::int64_t>(allowed);
  }
  const std::size_t written =
      allowed == 0 ? 0 : std::fwrite(buffer, 1, static_cast<std::size_t>(allowed), file.stream.get());
  return written == count;
}

void FailWritesAfter(std::int64_t bytes) { g_writeBudget = bytes; }

bool SeekFile(PlatformFile& file, std::int64_t offset, SeekFrom from) {
  if (!file.stream) return false;
  std::int64_t target = offset;
  if (from == SeekFrom::kCurrent) {
    const std::int64_t here = Tell64(file.stream.get());
    if (here < 0 || (offset < 0 && here < -offset)) return false;
    target = here + offset;
  }
  if (target < 0) return false;
  return Seek64(file.stream.get(), target, SEEK_SET) == 0;
}

std::int64_t FilePosition(PlatformFile& file) {
  if (!file.stream) return -1;
  return Tell64(file.stream.get());
}

std::int64_t FileLength(PlatformFile& file) {
  if (!file.stream) return -1;
  std::FILE* f = file.stream.get();
  const std::int64_t here = Tell64(f);
  if (here < 0 || Seek64(f, 0, SEEK_END) != 0) return -1;
  const std::int64_t length = Tell64(f);
  if (Seek64(f, here, SEEK_SET) != 0) return -1;
  return length;
}

bool CloseFile(PlatformFile& file) {
  if (!file.stream) return false;
  std::FILE* f = file.stream.release();
  return std::fclose(f) == 0;
}

}  // namespace malvedon
