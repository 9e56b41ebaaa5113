#include "platform/files/WholeFileWrite.h"

#include <cstring>
#include <limits>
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
#include "platform/format/SizeArithmetic.h"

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

// The same words for the same faults as on other systems, and words of our
// own where the system's would not tell a user what to do.
std::string ErrorWords(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_DIRECTORY:
      return "Is a directory";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_TOO_LARGE:
      return "File too large";
    // Another program has the file open in a way that stops this one
    // writing it, or has it mapped into its memory, which stops its length
    // changing.
    case ERROR_SHARING_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "the file is open in another program";
    case ERROR_LOCK_VIOLATION:
      return "Device or resource busy";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    default:
      return DescribeSystemError(error);
  }
}

WriteOutcome Fail(std::string& reason, DWORD error) {
  reason = ErrorWords(error);
  return WriteOutcome::kUntouched;
}

WriteOutcome Damaged(std::string& reason, DWORD error) {
  reason = ErrorWords(error);
  return WriteOutcome::kDamaged;
}

// Writes every part from the current position, counting in `written` the
// bytes that went out; false with the last error set when a write fails.
bool WriteParts(HANDLE file, std::span<const ByteSpan> parts, std::uint64_t& written) {
  written = 0;
  for (const ByteSpan& part : parts) {
    CallWriteHook();
    const std::uint64_t allowed = AllowedWriteBytes(part.size);
    std::uint64_t done = 0;
    while (done < allowed) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(allowed - done, 1u << 30));
      DWORD n = 0;
      const BOOL ok = WriteFile(file, part.data + done, chunk, &n, nullptr);
      done += n;
      written += n;
      if (!ok || n == 0) return false;
    }
    if (allowed < part.size) {
      SetLastError(ERROR_DISK_FULL);  // an injected failure behaves as a full disk
      return false;
    }
  }
  return true;
}

// Closes a file that was written; ERROR_SUCCESS, or the error of a failed
// close (the handle is gone either way).
DWORD CloseWritten(HANDLE file) {
  const auto injected = static_cast<DWORD>(InjectedCloseError());
  if (!CloseHandle(file)) return GetLastError();
  return injected;
}

// Gives `file` the length `length`; ERROR_SUCCESS or why it could not.
DWORD SetLength(HANDLE file, std::uint64_t length) {
  LARGE_INTEGER end = {};
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return GetLastError();
  return ERROR_SUCCESS;
}

// Gives `file` its old length `length` again, when it has another; true when
// it has that length afterwards.
bool RestoreLength(HANDLE file, std::uint64_t length) {
  LARGE_INTEGER now = {};
  if (!GetFileSizeEx(file, &now)) return false;
  if (static_cast<std::uint64_t>(now.QuadPart) == length) return true;
  return InjectedTruncationError() == 0 && SetLength(file, length) == ERROR_SUCCESS;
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

// Rewrites `name` in place, once it is sure that the whole can be written:
// no other program holds a lock on any of it, and the file already has its
// new length, which also reserves the space for a longer content. A file
// another program has mapped cannot change its length, and is left as it was
// (writing it and then failing to cut its old end off would leave it torn).
WriteOutcome WriteInPlace(const std::wstring& name, std::span<const ByteSpan> parts, std::string& reason) {
  const std::uint64_t total = TotalBytes(parts);
  if (total > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
    return Fail(reason, ERROR_FILE_TOO_LARGE);
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(reason, GetLastError());
  // Locked whole, and beyond its end, for the time of the write, where the
  // file system takes locks: another program's lock on any part of it would
  // stop the write part way.
  OVERLAPPED whole = {};
  const bool locked =
      LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) != 0;
  const DWORD lockError = locked ? ERROR_SUCCESS : GetLastError();
  const auto release = [&] {
    if (locked) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  };
  const auto giveUp = [&](DWORD error, bool untouched) {
    release();
    CloseHandle(file);
    return untouched ? Fail(reason, error) : Damaged(reason, error);
  };
  if (lockError == ERROR_LOCK_VIOLATION) return giveUp(lockError, true);
  LARGE_INTEGER length = {};
  if (!GetFileSizeEx(file, &length)) return giveUp(GetLastError(), true);
  const auto oldSize = static_cast<std::uint64_t>(length.QuadPart);
  auto error = static_cast<DWORD>(InjectedReservationError());
  if (error == ERROR_SUCCESS) error = SetLength(file, total);
  if (error != ERROR_SUCCESS) {
    // A file lengthened only part of the way is given its old length back.
    return giveUp(error, RestoreLength(file, oldSize));
  }
  // From here a file cut to a shorter length has lost its old end, and a
  // failure leaves it damaged even before a byte is written; one made longer
  // still holds its old content, and is given its old length back.
  const LARGE_INTEGER start = {};
  std::uint64_t written = 0;
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !WriteParts(file, parts, written)) {
    error = GetLastError();
    return giveUp(error, written == 0 && total >= oldSize && RestoreLength(file, oldSize));
  }
  // A close that fails after every byte went out is not taken for success
  // (the bytes may not all have reached the disk); the old content is
  // overwritten by then, so the file is damaged.
  release();
  error = CloseWritten(file);
  return error == ERROR_SUCCESS ? WriteOutcome::kWritten : Damaged(reason, error);
}

// Writes to something that is not a disk file (a device, a pipe) as it is.
// Once a byte has gone out, a failure leaves it damaged.
WriteOutcome WriteThrough(const std::wstring& name, std::span<const ByteSpan> parts, std::string& reason) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(reason, GetLastError());
  std::uint64_t written = 0;
  if (!WriteParts(file, parts, written)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return written == 0 ? Fail(reason, error) : Damaged(reason, error);
  }
  const DWORD error = CloseWritten(file);
  return error == ERROR_SUCCESS ? WriteOutcome::kWritten : Damaged(reason, error);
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

WriteOutcome WriteWholeFile(const std::string& utf8Name, std::span<const ByteSpan> parts, std::string& reason) {
  reason.clear();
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
  std::uint64_t written = 0;
  DWORD error = ERROR_SUCCESS;
  if (!WriteParts(file, parts, written)) {
    error = GetLastError();
    CloseHandle(file);
  } else {
    error = CloseWritten(file);
  }
  if (error != ERROR_SUCCESS) {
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
  return WriteOutcome::kWritten;
}

}  // namespace malvedon
