#include "platform/files/WholeFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <random>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files/FileFaults.h"
#include "platform/format/SizeArithmetic.h"

namespace malvedon {
namespace {

constexpr char kTempPrefix[] = ".malvedon-";
constexpr int kTempRandomChars = 6;
constexpr int kMaxLinkHops = 40;  // as the system allows in a path
constexpr std::size_t kMaxNameBytes = 255;  // of one name in a folder

// The file a signal handler must remove, as the descriptor of its folder and
// its name there: fixed storage, since the handler may not allocate, and a
// name that stays short whatever the length of the folder's path.
volatile std::sig_atomic_t g_tempFolder = -1;
char g_tempName[kMaxNameBytes + 1];
volatile std::sig_atomic_t g_tempActive = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFileAndRaise(int signal) {
  if (g_tempActive) unlinkat(g_tempFolder, g_tempName, 0);
  // The handler was installed to reset itself: raised again, the signal
  // takes its usual effect once this handler returns.
  raise(signal);
}

// Installs the cleanup handlers for the time of one write, and makes a file
// size limit fail the write instead of ending the process. Signals the
// process ignores stay ignored.
struct SignalGuard {
  struct sigaction saved[std::size(kCleanupSignals)];
  struct sigaction savedSizeLimit;

  SignalGuard() {
    struct sigaction cleanup = {};
    cleanup.sa_handler = RemoveTempFileAndRaise;
    cleanup.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&cleanup.sa_mask);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      sigaction(kCleanupSignals[i], nullptr, &saved[i]);
      if (saved[i].sa_handler != SIG_IGN) sigaction(kCleanupSignals[i], &cleanup, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &savedSizeLimit);
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i)
      sigaction(kCleanupSignals[i], &saved[i], nullptr);
    sigaction(SIGXFSZ, &savedSizeLimit, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
};

// Holds the cleanup signals back while a file is rewritten in place, where
// stopping half-way would leave it cut short; they take effect afterwards.
struct SignalBlock {
  sigset_t saved;
  SignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    for (const int s : kCleanupSignals) sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &saved);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
};

// The folder that holds the target, open for the calls that take a name
// relative to it. Opening it needs no right to read it.
struct Folder {
  int fd = -1;
  explicit Folder(const std::string& path) {
#ifdef O_PATH
    fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  }
  ~Folder() {
    if (fd >= 0) close(fd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

WriteOutcome Fail(std::string& reason, int error) {
  reason = std::strerror(error);
  return WriteOutcome::kUntouched;
}

WriteOutcome Damaged(std::string& reason, int error) {
  reason = std::strerror(error);
  return WriteOutcome::kDamaged;
}

// Writes every part to `fd` from its current position, counting in `written`
// the bytes that went out; false with errno set when a write fails.
bool WriteParts(int fd, std::span<const ByteSpan> parts, std::uint64_t& written) {
  written = 0;
  for (const ByteSpan& part : parts) {
    CallWriteHook();
    const std::uint64_t allowed = AllowedWriteBytes(part.size);
    std::uint64_t done = 0;
    while (done < allowed) {
      const std::uint64_t chunk = std::min<std::uint64_t>(allowed - done, std::uint64_t{1} << 30);
      const ssize_t n = write(fd, part.data + done, static_cast<std::size_t>(chunk));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::uint64_t>(n);
      written += static_cast<std::uint64_t>(n);
    }
    if (allowed < part.size) {
      errno = ENOSPC;  // an injected failure behaves as a full disk
      return false;
    }
  }
  return true;
}

// Closes a file that was written; 0, or the errno of a failed close (the
// descriptor is gone either way).
int CloseWritten(int fd) {
  const int injected = InjectedCloseError();
  if (close(fd) != 0) return errno;
  return injected;
}

int SetLength(int fd, std::uint64_t length) {
  const int injected = InjectedTruncationError();
  if (injected != 0) return injected;
  return ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

// Gives the file `fd` the length `length` again, when it has another; true
// when it has that length afterwards.
bool RestoreLength(int fd, std::uint64_t length) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  return static_cast<std::uint64_t>(now.st_size) == length || SetLength(fd, length) == 0;
}

// The folder part of `path`, with its trailing slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` until it names something that is not
// one, or nothing. False with `error` set when a link cannot be read or the
// chain is too long.
bool FollowLinks(std::string& path, int& error) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;  // the file to make
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    char target[8192];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    const std::string link(target, static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + link;
  }
  error = ELOOP;
  return false;
}

// Records `name` in `folder` as the file the signal handlers remove.
void RecordForSignals(int folder, const char* name) {
  std::memcpy(g_tempName, name, std::strlen(name) + 1);
  g_tempFolder = folder;
  g_tempActive = 1;
}

// Creates a new temporary file in `folder`, open for writing, and records it
// for the signal handlers. -1 with errno set when none can be made.
int CreateTempFile(int folder) {
  std::random_device seed;
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = kTempPrefix;
    for (int i = 0; i < kTempRandomChars; ++i) name += kChars[seed() % (sizeof kChars - 1)];
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      RecordForSignals(folder, name.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Removes the recorded file; false when it is still there.
bool RemoveTempFile() {
  const bool removed = unlinkat(g_tempFolder, g_tempName, 0) == 0 || errno == ENOENT;
  g_tempActive = 0;
  return removed;
}

// Whether the file system has the room that writing `total` bytes over the
// file `fd` (described by `st`) takes: the whole blocks beyond those its old
// content fills, and one in 256 more, and three, for the blocks that index
// them on file systems that keep such blocks. 0 or ENOSPC, or why the room
// cannot be known.
int CheckFreeSpace(int fd, const struct stat& st, std::uint64_t total) {
  struct statvfs fs;
  if (fstatvfs(fd, &fs) != 0) return errno;
  const std::uint64_t block = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  if (block == 0) return 0;  // no blocks to count: nothing to go by but the write
  const auto blocksOf = [block](std::uint64_t bytes) { return bytes / block + (bytes % block != 0 ? 1 : 0); };
  // A sparse file fills fewer blocks than its length takes.
  const auto blocks512 = static_cast<std::uint64_t>(std::max<blkcnt_t>(st.st_blocks, 0));
  const std::uint64_t allocated = SaturatingMultiply(blocks512, 512);
  const std::uint64_t held = std::min(blocksOf(static_cast<std::uint64_t>(st.st_size)), allocated / block);
  const std::uint64_t wanted = blocksOf(total);
  if (wanted <= held) return 0;
  const std::uint64_t data = wanted - held;
  const std::uint64_t needed = SaturatingAdd(data, data / 256 + 3);
  return needed <= static_cast<std::uint64_t>(fs.f_bavail) ? 0 : ENOSPC;
}

// Reserves the space for `total` bytes of the file `fd` from its start. Where
// the file system cannot reserve space (ext2 and ext3, some network and FUSE
// file systems), the free space is checked instead. 0, or why the whole
// cannot be written.
int ReserveSpace(int fd, const struct stat& st, std::uint64_t total) {
  if (total == 0) return 0;
  int error = InjectedReservationError();
  while (error == 0) {
#ifdef __linux__
    // The call itself: glibc's posix_fallocate emulates it where the file
    // system lacks it by reading the file, which fails (EBADF) through this
    // write-only descriptor.
    error = fallocate(fd, 0, 0, static_cast<off_t>(total)) == 0 ? 0 : errno;
#else
    error = posix_fallocate(fd, 0, static_cast<off_t>(total));
#endif
    if (error == 0) return 0;
    if (error == EINTR) error = 0;
  }
  if (error == EBADF || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL)
    return CheckFreeSpace(fd, st, total);
  return error;
}

// Rewrites the plain file `name` in `folder` in place. The space for the new
// content is reserved, or found free, and the file size limit checked before
// a byte changes; when any of that fails the file is left as it was.
WriteOutcome WriteInPlace(int folder, const char* name, std::span<const ByteSpan> parts, std::string& reason) {
  const std::uint64_t total = TotalBytes(parts);
  if (total > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return Fail(reason, EFBIG);
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && total > limit.rlim_cur)
    return Fail(reason, EFBIG);
  const int fd = openat(folder, name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, errno);
  const SignalBlock block;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return Fail(reason, error);
  }
  const auto oldSize = static_cast<std::uint64_t>(st.st_size);
  int error = ReserveSpace(fd, st, total);
  if (error != 0) {
    // The reservation may have lengthened the file before it failed.
    const bool restored = RestoreLength(fd, oldSize);
    close(fd);
    return restored ? Fail(reason, error) : Damaged(reason, error);
  }
  std::uint64_t written = 0;
  bool done = WriteParts(fd, parts, written);
  error = done ? 0 : errno;
  // A longer old content leaves its end behind the new one, to be cut off.
  if (done && oldSize > total) {
    error = SetLength(fd, total);
    done = error == 0;
  }
  if (!done) {
    // Before the first byte went out the old content is all there, once the
    // length the reservation gave is taken back.
    const bool untouched = written == 0 && RestoreLength(fd, oldSize);
    close(fd);
    return untouched ? Fail(reason, error) : Damaged(reason, error);
  }
  // A close that fails after every byte went out is not taken for success:
  // it may say (on a network file system, for one) that some of the bytes
  // never reached the disk. The old content is overwritten by then, so the
  // file may hold anything between old and new: damaged.
  error = CloseWritten(fd);
  return error == 0 ? WriteOutcome::kWritten : Damaged(reason, error);
}

// Writes to a file that is not a plain file (a FIFO, a device) as it is.
// Once a byte has gone out, a failure leaves it damaged.
WriteOutcome WriteThrough(int folder, const char* name, std::span<const ByteSpan> parts, std::string& reason) {
  const int fd = openat(folder, name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, errno);
  std::uint64_t written = 0;
  if (!WriteParts(fd, parts, written)) {
    const int error = errno;
    close(fd);
    return written == 0 ? Fail(reason, error) : Damaged(reason, error);
  }
  const int error = CloseWritten(fd);
  return error == 0 ? WriteOutcome::kWritten : Damaged(reason, error);
}

// Makes `name` in `folder`, which did not hold it, directly where the folder
// cannot hold a temporary file; removes it again unless it was written
// whole.
WriteOutcome WriteNewFile(int folder, const char* name, std::span<const ByteSpan> parts, int tempError,
                          std::string& reason) {
  const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(reason, tempError);
  RecordForSignals(folder, name);  // removed on a signal, as a temporary file
  std::uint64_t written = 0;
  int error = WriteParts(fd, parts, written) ? 0 : errno;
  if (error != 0) {
    close(fd);
  } else {
    error = CloseWritten(fd);
  }
  if (error == 0) {
    g_tempActive = 0;
    return WriteOutcome::kWritten;
  }
  return RemoveTempFile() ? Fail(reason, error) : Damaged(reason, error);
}

}  // namespace

WriteOutcome WriteWholeFile(const std::string& name, std::span<const ByteSpan> parts, std::string& reason) {
  reason.clear();
  if (name.empty()) return Fail(reason, ENOENT);
  const SignalGuard guard;
  std::string path = name;
  int error = 0;
  if (!FollowLinks(path, error)) return Fail(reason, error);

  // Every call below names the file relative to its folder, with names of
  // at most 255 bytes, so that a long path never stands in the way.
  const std::string folderPath = FolderOf(path);
  // A name ending in a slash names a folder: "." in it.
  const std::string base = path.size() > folderPath.size() ? path.substr(folderPath.size()) : std::string(".");
  if (base.size() > kMaxNameBytes) return Fail(reason, ENAMETOOLONG);
  const Folder folder(folderPath.empty() ? "." : folderPath);
  if (folder.fd < 0) return Fail(reason, errno);

  struct stat st;
  const bool exists = fstatat(folder.fd, base.c_str(), &st, 0) == 0;
  if (!exists && errno != ENOENT) return Fail(reason, errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Fail(reason, EISDIR);
    if (!S_ISREG(st.st_mode)) return WriteThrough(folder.fd, base.c_str(), parts, reason);
    if (faccessat(folder.fd, base.c_str(), W_OK, AT_EACCESS) != 0) return Fail(reason, errno);
    // Replacing one name of several would cut it off from the others.
    if (st.st_nlink > 1) return WriteInPlace(folder.fd, base.c_str(), parts, reason);
  }

  const int fd = CreateTempFile(folder.fd);
  if (fd < 0) {
    const int tempError = errno;
    if (exists) return WriteInPlace(folder.fd, base.c_str(), parts, reason);
    return WriteNewFile(folder.fd, base.c_str(), parts, tempError, reason);
  }
  if (exists) {
    // The owner and the group each on its own: a member of the file's group
    // who may not give the file away may still give it that group. Both
    // before the permission bits, since changing them may clear
    // set-user-ID bits.
    if (fchown(fd, st.st_uid, static_cast<gid_t>(-1)) != 0) {
      // Only a privileged process may give a file away.
    }
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Only a member of the group may give it to the file.
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      // The file is the process's own: this does not fail.
    }
  }
  std::uint64_t written = 0;
  error = WriteParts(fd, parts, written) ? 0 : errno;
  if (error != 0) {
    close(fd);
  } else {
    error = CloseWritten(fd);
  }
  if (error != 0) {
    RemoveTempFile();
    return Fail(reason, error);
  }
  const int injected = InjectedRenameError();
  if (injected != 0 || renameat(folder.fd, g_tempName, folder.fd, base.c_str()) != 0) {
    error = injected != 0 ? injected : errno;
    RemoveTempFile();
    // A bind-mounted file, or one on another file system, cannot be
    // replaced: it is written in place.
    if (exists && (error == EBUSY || error == EXDEV)) return WriteInPlace(folder.fd, base.c_str(), parts, reason);
    return Fail(reason, error);
  }
  g_tempActive = 0;
  return WriteOutcome::kWritten;
}

}  // namespace malvedon
