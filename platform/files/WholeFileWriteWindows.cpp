#include "platform/files/WholeFileWrite.h"

#include <cstring>
#include <random>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/files/FileFaults.h"
#include "platform/files/WindowsPaths.h"

namespace malvedon {
namespace {

constexpr wchar_t kTempPrefix[] = L".malvedon-";
constexpr int kTempRandomChars = 6;

// The temporary file the console handler must remove: a fixed buffer, since
// the handler runs on a thread of its own while the write goes on. It holds
// the longest path the system takes.
wchar_t g_tempPath[32768];
volatile LONG g_tempActive = 0;

// Ctrl+C, Ctrl+Break and closing the console: the temporary file is marked
// for deletion (it is open with delete sharing, so it goes when the process
// ends), then the default handling ends the process.
BOOL WINAPI RemoveTempFileOnBreak(DWORD) {
  if (g_tempActive) DeleteFileW(g_tempPath);
  return FALSE;
}

struct ConsoleGuard {
  ConsoleGuard() { SetConsoleCtrlHandler(RemoveTempFileOnBreak, TRUE); }
  ~ConsoleGuard() { SetConsoleCtrlHandler(RemoveTempFileOnBreak, FALSE); }
  ConsoleGuard(const ConsoleGuard&) = delete;
  ConsoleGuard& operator=(const ConsoleGuard&) = delete;
};

// The same words for the same faults as on other systems.
bool Fail(std::string& reason, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      reason = "No such file or directory";
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      reason = "Permission denied";
      break;
    case ERROR_DIRECTORY:
      reason = "Is a directory";
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      reason = "No space left on device";
      break;
    case ERROR_FILE_TOO_LARGE:
      reason = "File too large";
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      reason = "Device or resource busy";
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      reason = "File name too long";
      break;
    default:
      reason = DescribeSystemError(error);
      break;
  }
  return false;
}

// The part still being made, while a WriteWholeFile with one lasts.
const MadePart* g_madePart = nullptr;
constexpr std::uint64_t kMadeChunkBytes = std::uint64_t{1} << 19;

std::uint64_t TotalBytes(std::span<const ByteSpan> parts) {
  std::uint64_t total = g_madePart ? g_madePart->bytes.size : 0;
  for (const ByteSpan& part : parts) total += part.size;
  return total;
}

// Writes `made` from the current position, each chunk as soon as it is
// final; false with the last error set when a write fails.
bool WriteMadePart(HANDLE file, const MadePart& made) {
  std::uint64_t done = 0;
  while (done < made.bytes.size) {
    const std::uint64_t ready = made.make(made.context, std::min(made.bytes.size, done + kMadeChunkBytes));
    CallWriteHook();
    const std::uint64_t allowed = AllowedWriteBytes(ready - done);
    std::uint64_t written = 0;
    while (written < allowed) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(allowed - written, 1u << 30));
      DWORD n = 0;
      if (!WriteFile(file, made.bytes.data + done + written, chunk, &n, nullptr) || n == 0) return false;
      written += n;
    }
    if (allowed < ready - done) {
      SetLastError(ERROR_DISK_FULL);  // an injected failure behaves as a full disk
      return false;
    }
    done = ready;
  }
  return true;
}

// Writes every part from the current position (and the part being made,
// when there is one); false with the last error set when a write fails.
bool WriteParts(HANDLE file, std::span<const ByteSpan> parts) {
  for (const ByteSpan& part : parts) {
    CallWriteHook();
    const std::uint64_t allowed = AllowedWriteBytes(part.size);
    std::uint64_t done = 0;
    while (done < allowed) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(allowed - done, 1u << 30));
      DWORD n = 0;
      if (!WriteFile(file, part.data + done, chunk, &n, nullptr) || n == 0) return false;
      done += n;
    }
    if (allowed < part.size) {
      SetLastError(ERROR_DISK_FULL);  // an injected failure behaves as a full disk
      return false;
    }
  }
  return g_madePart == nullptr || WriteMadePart(file, *g_madePart);
}

// Closes `file`; a failed close after a good write counts as a failed write.
bool CloseAfterWrite(HANDLE file, bool written, DWORD& error) {
  error = written ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file) && written) {
    error = GetLastError();
    return false;
  }
  return written;
}

// The folder part of `name`, with its trailing separator ("" for a bare name).
std::wstring FolderOf(const std::wstring& name) {
  const std::size_t slash = name.find_last_of(L"/\\:");
  return slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
}

HANDLE CreateTempFile(const std::wstring& folder) {
  std::random_device seed;
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring name = folder + kTempPrefix;
    for (int i = 0; i < kTempRandomChars; ++i) name += kChars[seed() % (std::size(kChars) - 1)];
    // The folder may be short enough as it is and the temporary's name not.
    name = ExtendedPath(name);
    if (name.size() >= std::size(g_tempPath)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    std::memcpy(g_tempPath, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    g_tempActive = 1;
    const HANDLE file = CreateFileW(g_tempPath, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    g_tempActive = 0;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

void RemoveTempFile() {
  DeleteFileW(g_tempPath);
  g_tempActive = 0;
}

// Rewrites `name` in place once the space for the whole content is reserved
// (the file is lengthened first); when that fails the file is left as it was.
bool WriteInPlace(const std::wstring& name, std::span<const ByteSpan> parts, std::string& reason) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(reason, GetLastError());
  const std::uint64_t total = TotalBytes(parts);
  LARGE_INTEGER oldSize = {};
  LARGE_INTEGER end = {};
  end.QuadPart = static_cast<LONGLONG>(total);
  if (!GetFileSizeEx(file, &oldSize)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return Fail(reason, error);
  }
  if (end.QuadPart > oldSize.QuadPart) {
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
      const DWORD error = GetLastError();
      if (SetFilePointerEx(file, oldSize, nullptr, FILE_BEGIN)) SetEndOfFile(file);
      CloseHandle(file);
      return Fail(reason, error);
    }
  }
  const LARGE_INTEGER start = {};
  bool written = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && WriteParts(file, parts) &&
                 SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  DWORD error = 0;
  written = CloseAfterWrite(file, written, error);
  return written || Fail(reason, error);
}

// Writes to something that is not a disk file (a device, a pipe) as it is.
bool WriteThrough(const std::wstring& name, std::span<const ByteSpan> parts, std::string& reason) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(reason, GetLastError());
  DWORD error = 0;
  const bool written = CloseAfterWrite(file, WriteParts(file, parts), error);
  return written || Fail(reason, error);
}

// What an existing name is, read through a handle that asks for no access.
struct Existing {
  bool disk = true;    // a file on a disk, not a device or a pipe
  DWORD links = 1;
};

Existing Describe(const std::wstring& name) {
  Existing e;
  const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return e;
  e.disk = GetFileType(file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info;
  if (e.disk && GetFileInformationByHandle(file, &info)) e.links = info.nNumberOfLinks;
  CloseHandle(file);
  return e;
}

}  // namespace

bool WriteWholeFile(const std::string& utf8Name, std::span<const ByteSpan> parts, std::string& reason) {
  if (utf8Name.empty()) return Fail(reason, ERROR_FILE_NOT_FOUND);
  // Every call takes the name in UTF-16, so that it names exactly this file.
  const std::wstring name = WindowsPath(utf8Name);
  const ConsoleGuard guard;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      // A device name such as NUL has no attributes but can be written.
      const Existing device = Describe(name);
      if (!device.disk) return WriteThrough(name, parts, reason);
      return Fail(reason, error);
    }
  }
  if (exists) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(reason, ERROR_DIRECTORY);
    if (attributes & FILE_ATTRIBUTE_READONLY) return Fail(reason, ERROR_ACCESS_DENIED);
    const Existing existing = Describe(name);
    if (!existing.disk) return WriteThrough(name, parts, reason);
    if (existing.links > 1) return WriteInPlace(name, parts, reason);
  }

  const HANDLE file = CreateTempFile(FolderOf(name));
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD tempError = GetLastError();
    if (exists) return WriteInPlace(name, parts, reason);
    return Fail(reason, tempError);
  }
  DWORD error = 0;
  if (!CloseAfterWrite(file, WriteParts(file, parts), error)) {
    RemoveTempFile();
    return Fail(reason, error);
  }
  const int injected = InjectedRenameError();
  bool moved = false;
  if (injected == 0) {
    if (exists) {
      // Keeps the replaced file's attributes, security and creation time.
      moved = ReplaceFileW(name.c_str(), g_tempPath, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr) != 0;
    } else {
      moved = MoveFileExW(g_tempPath, name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
  }
  if (!moved) {
    error = GetLastError();
    RemoveTempFile();
    // A file that cannot be replaced is written in place.
    if (exists) return WriteInPlace(name, parts, reason);
    return Fail(reason, error);
  }
  g_tempActive = 0;
  return true;
}

bool WriteWholeFile(const std::string& name, std::span<const ByteSpan> parts, const MadePart& made,
                    std::string& reason) {
  g_madePart = &made;
  const bool written = WriteWholeFile(name, parts, reason);
  g_madePart = nullptr;
  return written;
}

}  // namespace malvedon
