#include "platform/files/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/files/WindowsPaths.h"
#endif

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
#ifdef _WIN32
  // Names are UTF-8; the wide-character call opens exactly the file named,
  // whatever the code page holds, and paths of any length.
  std::FILE* f = _wfopen(WindowsPath(name).c_str(), ToWide(mode).c_str());
#else
  std::FILE* f = std::fopen(name.c_str(), mode);
#endif
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

// Whatever `file` held is closed and forgotten, read failures included.
void Reset(PlatformFile& file) {
  file.stream.reset();
  file.memory.reset();
  file.readFailed = false;
}

// Copies up to `count` bytes from the memory source's position on.
std::uint64_t ReadMemory(MemorySource& memory, void* buffer, std::uint64_t count) {
  const std::uint64_t position = static_cast<std::uint64_t>(memory.position);
  if (position >= memory.size) return 0;
  const std::uint64_t read = std::min(count, memory.size - position);
  std::memcpy(buffer, memory.data + position, static_cast<std::size_t>(read));
  memory.position += static_cast<std::int64_t>(read);
  return read;
}

}  // namespace

bool OpenFileForReading(const std::string& name, PlatformFile& file) {
  Reset(file);
  file.stream.reset(OpenUnbuffered(name, "rb"));
  return file.stream != nullptr;
}

bool OpenMemoryForReading(const std::uint8_t* data, std::uint64_t size, PlatformFile& file) {
  Reset(file);
  if ((data == nullptr && size != 0) || size > static_cast<std::uint64_t>(INT64_MAX)) return false;
  file.memory = MemorySource{data, size, 0};
  return true;
}

bool CreateFileForWriting(const std::string& name, PlatformFile& file) {
  Reset(file);
  file.stream.reset(OpenUnbuffered(name, "wb"));
  return file.stream != nullptr;
}

std::uint64_t ReadFileBytes(PlatformFile& file, void* buffer, std::uint64_t count) {
  if ((!file.stream && !file.memory) || count == 0) return 0;
  const std::uint64_t before = UnendedReadBytes(count);  // the rest lies past an injected end
  const std::uint64_t allowed = AllowedReadBytes(before);
  std::uint64_t read = 0;
  if (file.memory) {
    read = ReadMemory(*file.memory, buffer, allowed);
  } else if (allowed != 0) {
    read = std::fread(buffer, 1, static_cast<std::size_t>(allowed), file.stream.get());
    if (std::ferror(file.stream.get())) file.readFailed = true;
  }
  if (allowed < before) {
    errno = EIO;  // an injected failure behaves as a failing disk
    file.readFailed = true;
  }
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
  std::int64_t here = 0;
  if (from == SeekFrom::kCurrent) {
    here = FilePosition(file);
    if (here < 0 || (offset < 0 && here < -offset) || (offset > 0 && offset > INT64_MAX - here))
      return false;
  } else if (!file.stream && !file.memory) {
    return false;
  }
  const std::int64_t target = here + offset;
  if (target < 0) return false;
  if (file.memory) {
    file.memory->position = target;
    return true;
  }
  return Seek64(file.stream.get(), target, SEEK_SET) == 0;
}

std::int64_t FilePosition(PlatformFile& file) {
  if (file.memory) return file.memory->position;
  if (!file.stream) return -1;
  return Tell64(file.stream.get());
}

std::int64_t FileLength(PlatformFile& file) {
  if (file.memory) return static_cast<std::int64_t>(file.memory->size);
  if (!file.stream) return -1;
  std::FILE* f = file.stream.get();
  const std::int64_t here = Tell64(f);
  if (here < 0 || Seek64(f, 0, SEEK_END) != 0) return -1;
  const std::int64_t length = Tell64(f);
  if (Seek64(f, here, SEEK_SET) != 0) return -1;
  return length;
}

bool CloseFile(PlatformFile& file) {
  if (file.memory) {
    file.memory.reset();
    return true;
  }
  if (!file.stream) return false;
  std::FILE* f = file.stream.release();
  return std::fclose(f) == 0;
}

}  // namespace malvedon
