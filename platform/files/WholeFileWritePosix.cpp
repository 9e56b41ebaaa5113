#include "platform/files/WholeFileWrite.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FileFaults.h"

namespace malvedon {
namespace {

constexpr char kTempPrefix[] = ".malvedon-";
constexpr int kTempRandomChars = 6;
constexpr int kMaxLinkHops = 40;  // as the system allows in a path

// The temporary file a signal handler must remove: a fixed buffer, since the
// handler may not allocate.
char g_tempPath[8192];
volatile std::sig_atomic_t g_tempActive = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFileAndRaise(int signal) {
  if (g_tempActive) unlink(g_tempPath);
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

bool Fail(std::string& reason, int error) {
  reason = std::strerror(error);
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

// Writes `made` to `fd` from its current position, each chunk as soon as it
// is final; false with errno set when a write fails.
bool WriteMadePart(int fd, const MadePart& made) {
  std::uint64_t done = 0;
  while (done < made.bytes.size) {
    const std::uint64_t ready = made.make(made.context, std::min(made.bytes.size, done + kMadeChunkBytes));
    CallWriteHook();
    const std::uint64_t allowed = AllowedWriteBytes(ready - done);
    std::uint64_t written = 0;
    while (written < allowed) {
      const ssize_t n = write(fd, made.bytes.data + done + written, static_cast<std::size_t>(allowed - written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += static_cast<std::uint64_t>(n);
    }
    if (allowed < ready - done) {
      errno = ENOSPC;  // an injected failure behaves as a full disk
      return false;
    }
    done = ready;
  }
  return true;
}

// Writes every part to `fd` from its current position (and the part being
// made, when there is one); false with errno set when a write fails.
bool WriteParts(int fd, std::span<const ByteSpan> parts) {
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
    }
    if (allowed < part.size) {
      errno = ENOSPC;  // an injected failure behaves as a full disk
      return false;
    }
  }
  return g_madePart == nullptr || WriteMadePart(fd, *g_madePart);
}

// Closes `fd`; a failed close after a good write counts as a failed write.
// `error` is the errno of the failure.
bool CloseAfterWrite(int fd, bool written, int& error) {
  error = written ? 0 : errno;
  if (close(fd) != 0 && written) {
    error = errno;
    return false;
  }
  return written;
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

// Creates a new temporary file in `folder`, open for writing, and records its
// name for the signal handlers. -1 with errno set when none can be made.
int CreateTempFile(const std::string& folder) {
  std::random_device seed;
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t length = folder.size() + sizeof kTempPrefix - 1 + kTempRandomChars;
  if (length >= sizeof g_tempPath) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = folder + kTempPrefix;
    for (int i = 0; i < kTempRandomChars; ++i) name += kChars[seed() % (sizeof kChars - 1)];
    std::memcpy(g_tempPath, name.c_str(), name.size() + 1);
    g_tempActive = 1;
    const int fd = open(g_tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    g_tempActive = 0;
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

void RemoveTempFile() {
  unlink(g_tempPath);
  g_tempActive = 0;
}

// Puts the complete temporary file in the place of `path`; 0, or -1 with
// errno set. Where the system can swap the two names, an existing file is
// swapped out and then removed under the temporary's name: a rename over an
// existing file makes some file systems (ext4) write the new file's data to
// the disk before the rename returns, which can take longer than the rest
// of the run, while a swap leaves that to the usual write-back. Either way
// the name holds the old file or the new one, never a part of either.
int ReplaceWithTempFile(const std::string& path, bool exists) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (exists && renameat2(AT_FDCWD, g_tempPath, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    unlink(g_tempPath);  // the old file, now under the temporary's name
    return 0;
  }
#endif
  // No swap where the system or the file system has none, or where the
  // file is gone by now: a rename, whose own error then counts.
  (void)exists;
  return rename(g_tempPath, path.c_str());
}

// Rewrites the plain file `path`, described by `st`, in place. The space for
// the new content is reserved and the file size limit checked before a byte
// changes; when either fails the file is left as it was.
bool WriteInPlace(const std::string& path, const struct stat& st, std::span<const ByteSpan> parts,
                  std::string& reason) {
  const std::uint64_t total = TotalBytes(parts);
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && total > limit.rlim_cur)
    return Fail(reason, EFBIG);
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, errno);
  const SignalBlock block;
  if (total > 0) {
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(total));
    if (error != 0) {
      struct stat now;
      if (fstat(fd, &now) == 0 && now.st_size != st.st_size) {
        if (ftruncate(fd, st.st_size) != 0) {
          // Nothing more can be done: the old bytes are there, only longer.
        }
      }
      close(fd);
      return Fail(reason, error);
    }
  }
  int error = 0;
  const bool written =
      CloseAfterWrite(fd, WriteParts(fd, parts) && ftruncate(fd, static_cast<off_t>(total)) == 0, error);
  return written || Fail(reason, error);
}

// Writes to a file that is not a plain file (a FIFO, a device) as it is.
bool WriteThrough(const std::string& path, std::span<const ByteSpan> parts, std::string& reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, errno);
  int error = 0;
  const bool written = CloseAfterWrite(fd, WriteParts(fd, parts), error);
  return written || Fail(reason, error);
}

// Makes `path`, which did not exist, directly where its folder cannot hold a
// temporary file; removes it again unless it was written whole.
bool WriteNewFile(const std::string& path, std::span<const ByteSpan> parts, int tempError,
                  std::string& reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(reason, tempError);
  std::memcpy(g_tempPath, path.c_str(), path.size() + 1);  // removed on a signal, as a temporary
  g_tempActive = 1;
  int error = 0;
  const bool written = CloseAfterWrite(fd, WriteParts(fd, parts), error);
  if (!written) RemoveTempFile();
  g_tempActive = 0;
  return written || Fail(reason, error);
}

}  // namespace

bool WriteWholeFile(const std::string& name, std::span<const ByteSpan> parts, std::string& reason) {
  if (name.empty()) return Fail(reason, ENOENT);
  const SignalGuard guard;
  std::string path = name;
  int error = 0;
  if (!FollowLinks(path, error)) return Fail(reason, error);
  if (path.size() >= sizeof g_tempPath) return Fail(reason, ENAMETOOLONG);

  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(reason, errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Fail(reason, EISDIR);
    if (!S_ISREG(st.st_mode)) return WriteThrough(path, parts, reason);
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Fail(reason, errno);
    // Replacing one name of several would cut it off from the others.
    if (st.st_nlink > 1) return WriteInPlace(path, st, parts, reason);
  }

  const int fd = CreateTempFile(FolderOf(path));
  if (fd < 0) {
    const int tempError = errno;
    if (exists) return WriteInPlace(path, st, parts, reason);
    return WriteNewFile(path, parts, tempError, reason);
  }
  if (exists) {
    // Owner and group first: changing them may clear set-user-ID bits.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only a privileged process may give a file away; the bits still hold.
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      // The file is the process's own: this does not fail.
    }
  }
  if (!CloseAfterWrite(fd, WriteParts(fd, parts), error)) {
    RemoveTempFile();
    return Fail(reason, error);
  }
  const int injected = InjectedRenameError();
  if (injected != 0 || ReplaceWithTempFile(path, exists) != 0) {
    error = injected != 0 ? injected : errno;
    RemoveTempFile();
    // A bind-mounted file, or one on another file system, cannot be
    // replaced: it is written in place.
    if (exists && (error == EBUSY || error == EXDEV)) return WriteInPlace(path, st, parts, reason);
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
