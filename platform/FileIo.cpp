#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>

namespace malvedon {
namespace {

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

std::uint64_t ReadFileBytes(PlatformFile& file, void* buffer, std::uint64_t count) {
  if (!file.stream || count == 0) return 0;
  const std::uint64_t allowed = AllowedReadBytes(count);
  const std::size_t read =
      allowed == 0 ? 0 : std::fread(buffer, 1, static_cast<std::size_t>(allowed), file.stream.get());
  if (allowed < count) errno = EIO;  // an injected failure behaves as a failing disk
  if (allowed < count || std::ferror(file.stream.get())) file.readFailed = true;
  return read;
}

bool FileReadFailed(const PlatformFile& file) { return file.readFailed; }

bool WriteFileBytes(PlatformFile& file, const void* buffer, std::uint64_t count) {
  if (!file.stream) return false;
  if (count == 0) return true;
  const std::uint64_t allowed = AllowedWriteBytes(count);
  const std::size_t written =
      allowed == 0 ? 0 : std::fwrite(buffer, 1, static_cast<std::size_t>(allowed), file.stream.get());
  return written == count;
}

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
