// Writing a file whole or not at all, on every kind of target and under
// faults: what the target holds afterwards, what else the folder holds, and
// whether the file is the same one or a replacement.
#include "platform/files/WholeFileWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "platform/files/FileFaults.h"

namespace malvedon {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PatternBytes;
using test::ReadFile;
using test::TempDir;

const Bytes kOld = PatternBytes(300, 1);
const Bytes kHead = PatternBytes(14, 2);
const Bytes kBody = PatternBytes(5000, 3);

Bytes NewContent() {
  Bytes all = kHead;
  all.insert(all.end(), kBody.begin(), kBody.end());
  return all;
}

// Writes kHead then kBody to `target`; yields what the target holds after.
WriteOutcome Save(const fs::path& target, std::string* reason = nullptr) {
  const ByteSpan parts[] = {{kHead.data(), kHead.size()}, {kBody.data(), kBody.size()}};
  std::string why;
  const WriteOutcome outcome = WriteWholeFile(target.string(), parts, why);
  if (reason) *reason = why;
  EXPECT_EQ(why.empty(), outcome == WriteOutcome::kWritten) << "a reason exactly when not written: '" << why << "'";
  return outcome;
}

bool Write(const fs::path& target, std::string* reason = nullptr) {
  return Save(target, reason) == WriteOutcome::kWritten;
}

struct stat StatOf(const fs::path& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// What a folder holds: names and, for plain files, their bytes.
std::map<std::string, Bytes> FolderContent(const fs::path& dir) {
  std::map<std::string, Bytes> content;
  for (const auto& entry : fs::directory_iterator(dir))
    content[entry.path().filename().string()] =
        entry.is_regular_file() && !entry.is_symlink() ? ReadFile(entry.path()) : Bytes();
  return content;
}

// A user a child process may run as, with its group and its other groups.
struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
const Identity kNobody = {65534, 65534, {}};

// Runs `body` in a child process, as the user `as` when given and this
// process is the super-user (whom permissions do not bind); yields the
// child's exit code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body, const std::optional<Identity>& as = std::nullopt) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (as && geteuid() == 0 &&
        (setgroups(as->groups.size(), as->groups.data()) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0))
      _exit(125);
    _exit(body());
  }
  int raw = 0;
  if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// A folder that an unprivileged child may write into.
void OpenToEveryone(const fs::path& dir) { fs::permissions(dir, fs::perms::all); }

TEST(WholeFileWrite, ReplacesAPlainFileAndKeepsItsPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0644, 0750, 0666}) {
    SCOPED_TRACE(mode);
    const TempDir dir;
    const fs::path target = dir.path / "out.bmp";
    test::WriteFile(target, kOld);
    // The super-user may give the replacement the old file's owner.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    const struct stat old = StatOf(target);
    const ino_t oldInode = old.st_ino;
    ASSERT_TRUE(Write(target));
    EXPECT_EQ(ReadFile(target), NewContent());
    EXPECT_EQ(StatOf(target).st_mode & 07777, mode);
    EXPECT_EQ(StatOf(target).st_uid, old.st_uid);
    EXPECT_EQ(StatOf(target).st_gid, old.st_gid);
    EXPECT_NE(StatOf(target).st_ino, oldInode) << "replaced, not rewritten";
    EXPECT_EQ(FolderContent(dir.path).size(), 1u);
  }
}

TEST(WholeFileWrite, NewFileTakesThePermissionsTheUserMaskLeaves) {
  const TempDir dir;
  const mode_t saved = umask(027);
  const bool written = Write(dir.path / "new.bmp");
  umask(saved);
  ASSERT_TRUE(written);
  EXPECT_EQ(StatOf(dir.path / "new.bmp").st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir.path / "new.bmp"), NewContent());
}

TEST(WholeFileWrite, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  // A name of 255 bytes leaves no room for a longer temporary name beside it.
  for (const std::string& name : {std::string("out.bmp"), std::string(251, 'n') + ".bmp"}) {
    for (const std::int64_t budget : {0, 1, 14, 100, 5013}) {
      SCOPED_TRACE(std::to_string(name.size()) + "-byte name, writes fail after " + std::to_string(budget));
      const TempDir dir;
      test::WriteFile(dir.path / name, kOld);
      const std::map<std::string, Bytes> before = FolderContent(dir.path);
      FailWritesAfter(budget);
      std::string reason;
      const bool written = Write(dir.path / name, &reason);
      FailWritesAfter(-1);
      EXPECT_FALSE(written);
      EXPECT_EQ(reason, "No space left on device");
      EXPECT_EQ(FolderContent(dir.path), before);
    }
  }
}

TEST(WholeFileWrite, FollowsSymbolicLinksToTheFileTheyName) {
  const TempDir dir;
  fs::create_directory(dir.path / "real");
  test::WriteFile(dir.path / "real" / "image.bmp", kOld);
  fs::create_symlink("real/image.bmp", dir.path / "link.bmp");      // relative
  fs::create_symlink(dir.path / "link.bmp", dir.path / "chain.bmp");  // to a link
  fs::create_symlink("real/later.bmp", dir.path / "dangling.bmp");   // to no file yet
  for (const char* link : {"link.bmp", "chain.bmp"}) {
    SCOPED_TRACE(link);
    fs::remove(dir.path / "real" / "image.bmp");
    test::WriteFile(dir.path / "real" / "image.bmp", kOld);
    ASSERT_TRUE(Write(dir.path / link));
    EXPECT_EQ(ReadFile(dir.path / "real" / "image.bmp"), NewContent());
    EXPECT_TRUE(fs::is_symlink(dir.path / link));
  }
  ASSERT_TRUE(Write(dir.path / "dangling.bmp"));
  EXPECT_EQ(ReadFile(dir.path / "real" / "later.bmp"), NewContent());
  EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.bmp"));
  EXPECT_EQ(FolderContent(dir.path).size(), 4u) << "no temporary file left beside the links";
  EXPECT_EQ(FolderContent(dir.path / "real").size(), 2u) << "no temporary file left beside the file";
  // A loop of links names no file.
  fs::create_symlink("loop2.bmp", dir.path / "loop1.bmp");
  fs::create_symlink("loop1.bmp", dir.path / "loop2.bmp");
  std::string reason;
  EXPECT_FALSE(Write(dir.path / "loop1.bmp", &reason));
  EXPECT_EQ(reason, std::strerror(ELOOP));
}

TEST(WholeFileWrite, FileWithSeveralLinksIsRewrittenInPlace) {
  const TempDir dir;
  test::WriteFile(dir.path / "a.bmp", kOld);
  fs::create_hard_link(dir.path / "a.bmp", dir.path / "b.bmp");
  const ino_t inode = StatOf(dir.path / "a.bmp").st_ino;
  ASSERT_TRUE(Write(dir.path / "a.bmp"));
  EXPECT_EQ(ReadFile(dir.path / "a.bmp"), NewContent());
  EXPECT_EQ(ReadFile(dir.path / "b.bmp"), NewContent());
  EXPECT_EQ(StatOf(dir.path / "a.bmp").st_ino, inode);
  EXPECT_EQ(StatOf(dir.path / "a.bmp").st_nlink, 2u);
  // A longer old file is cut to the new length.
  test::WriteFile(dir.path / "b.bmp", PatternBytes(9000));
  ASSERT_TRUE(Write(dir.path / "b.bmp"));
  EXPECT_EQ(ReadFile(dir.path / "a.bmp"), NewContent());
}

TEST(WholeFileWrite, FifosAndDevicesAreWrittenThrough) {
  const TempDir dir;
  const fs::path fifo = dir.path / "pipe.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = ReadFile(fifo); });
  const bool written = Write(fifo);
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, NewContent());
  EXPECT_TRUE(fs::is_fifo(fifo));

  fs::create_symlink("/dev/null", dir.path / "null.bmp");
  EXPECT_TRUE(Write(dir.path / "null.bmp"));
  // Written through, a failure before the first byte leaves the device as
  // it was; one after any byte has gone out cannot.
  for (const auto& [budget, outcome] : {std::pair{std::int64_t{0}, WriteOutcome::kUntouched},
                                        {std::int64_t{1}, WriteOutcome::kDamaged},
                                        {std::int64_t{20}, WriteOutcome::kDamaged}}) {
    FailWritesAfter(budget);
    EXPECT_EQ(Save(dir.path / "null.bmp"), outcome) << budget;
    FailWritesAfter(-1);
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "null.bmp"));
  EXPECT_EQ(FolderContent(dir.path).size(), 2u);
}

TEST(WholeFileWrite, FoldersAndFilesTheUserMayNotWriteAreLeftAlone) {
  const TempDir dir;
  OpenToEveryone(dir.path);
  fs::create_directory(dir.path / "folder.bmp");
  std::string reason;
  EXPECT_FALSE(Write(dir.path / "folder.bmp", &reason));
  EXPECT_EQ(reason, std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_empty(dir.path / "folder.bmp"));

  // A read-only file in a folder open to everyone: the folder would allow
  // replacing it, but the user may not write the file.
  test::WriteFile(dir.path / "locked.bmp", kOld);
  ASSERT_EQ(chmod((dir.path / "locked.bmp").c_str(), 0444), 0);
  const std::map<std::string, Bytes> before = FolderContent(dir.path);
  EXPECT_EQ(InChild([&] { return Write(dir.path / "locked.bmp") ? 1 : 0; }, kNobody), 0);
  EXPECT_EQ(FolderContent(dir.path), before);
  EXPECT_EQ(StatOf(dir.path / "locked.bmp").st_mode & 07777, 0444u);
}

TEST(WholeFileWrite, FolderWithoutRoomForATemporaryIsWrittenInPlaceOnlyWhenTheWholeFits) {
  const TempDir dir;
  OpenToEveryone(dir.path);
  const fs::path folder = dir.path / "closed";
  fs::create_directory(folder);
  const fs::path target = folder / "out.bmp";
  auto reset = [&] {
    fs::permissions(folder, fs::perms::all);
    fs::remove(target);
    test::WriteFile(target, kOld);
    fs::permissions(target, fs::perms::all);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  };
  // Room for it: written in place, the same file.
  reset();
  const ino_t inode = StatOf(target).st_ino;
  EXPECT_EQ(InChild([&] { return Write(target) ? 0 : 1; }, kNobody), 0);
  EXPECT_EQ(ReadFile(target), NewContent());
  EXPECT_EQ(StatOf(target).st_ino, inode);

  // A file size limit below the new length: untouched, and the process
  // goes on to report it.
  reset();
  const int code = InChild(
      [&] {
        const struct rlimit limit = {1000, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        std::string reason;
        return !Write(target, &reason) && reason == std::strerror(EFBIG) ? 0 : 1;
      },
      kNobody);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_EQ(FolderContent(folder).size(), 1u);
  fs::permissions(folder, fs::perms::all);
}

TEST(WholeFileWrite, FileSizeLimitFailsTheWriteInsteadOfEndingTheProcess) {
  const TempDir dir;
  test::WriteFile(dir.path / "out.bmp", kOld);
  const std::map<std::string, Bytes> before = FolderContent(dir.path);
  const int code = InChild([&] {
    const struct rlimit limit = {1000, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    std::string reason;
    const bool replaced = Write(dir.path / "out.bmp", &reason);
    const bool made = Write(dir.path / "new.bmp");
    return !replaced && !made && reason == std::strerror(EFBIG) ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FolderContent(dir.path), before);
}

TEST(WholeFileWrite, RefusedRenameFallsBackToWritingInPlace) {
  struct Case {
    int error;
    bool written;
  };
  // A bind-mounted file (EBUSY) or one on another file system (EXDEV) cannot
  // be replaced; other refusals are failures.
  for (const Case c : {Case{EBUSY, true}, Case{EXDEV, true}, Case{EACCES, false}}) {
    SCOPED_TRACE(std::strerror(c.error));
    const TempDir dir;
    const fs::path target = dir.path / "out.bmp";
    test::WriteFile(target, kOld);
    const ino_t inode = StatOf(target).st_ino;
    FailRenamesWith(c.error);
    std::string reason;
    const bool written = Write(target, &reason);
    FailRenamesWith(0);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(ReadFile(target), c.written ? NewContent() : kOld);
    EXPECT_EQ(StatOf(target).st_ino, inode);
    EXPECT_EQ(FolderContent(dir.path).size(), 1u);
    if (!c.written) {
      EXPECT_EQ(reason, std::strerror(c.error));
    }
  }
}

// Faults on the way of a file rewritten in place, on each way there: the
// report says what the file holds, and its bytes show it. Untouched is the
// old content, written the new, damaged anything else; a close that fails
// after every byte went out is taken for damage, the bytes not being known
// to have reached the disk.
TEST(WholeFileWrite, FaultsInPlaceAreReportedAsWhatTheFileHolds) {
  enum class Route { kHardLinks, kNoRoomForATemporary, kRenameRefused };
  struct Fault {
    const char* what;
    std::size_t oldSize;  // shorter or longer than the new content
    std::int64_t writesFailAfter = -1;  // bytes into the write in place
    int reservation = 0;
    int truncation = 0;
    int close = 0;
    WriteOutcome outcome = WriteOutcome::kWritten;
    int reason = 0;  // the error the reason gives, unless written
  };
  using enum WriteOutcome;
  const Fault faults[] = {
      {.what = "none", .oldSize = 300},
      {.what = "none, the longer old end cut off", .oldSize = 9000},
      {.what = "first write", .oldSize = 300, .writesFailAfter = 0, .outcome = kUntouched, .reason = ENOSPC},
      {.what = "first write, longer old", .oldSize = 9000, .writesFailAfter = 0, .outcome = kUntouched,
       .reason = ENOSPC},
      {.what = "second write", .oldSize = 300, .writesFailAfter = 14, .outcome = kDamaged, .reason = ENOSPC},
      {.what = "last byte", .oldSize = 9000, .writesFailAfter = 5013, .outcome = kDamaged, .reason = ENOSPC},
      {.what = "no space to reserve", .oldSize = 300, .reservation = ENOSPC, .outcome = kUntouched,
       .reason = ENOSPC},
      {.what = "too large to reserve", .oldSize = 300, .reservation = EFBIG, .outcome = kUntouched, .reason = EFBIG},
      // The file system cannot reserve space: the free space decides.
      {.what = "reservation not supported", .oldSize = 300, .reservation = EOPNOTSUPP},
      {.what = "emulated reservation reading", .oldSize = 9000, .reservation = EBADF},
      {.what = "no reservation call", .oldSize = 300, .reservation = ENOSYS},
      {.what = "reservation refused", .oldSize = 9000, .reservation = EINVAL},
      {.what = "cutting the old end", .oldSize = 9000, .truncation = EIO, .outcome = kDamaged, .reason = EIO},
      {.what = "no old end to cut", .oldSize = 300, .truncation = EIO},
      {.what = "first write, the old length not given back", .oldSize = 300, .writesFailAfter = 0,
       .truncation = EIO, .outcome = kDamaged, .reason = ENOSPC},
      {.what = "close", .oldSize = 300, .close = EIO, .outcome = kDamaged, .reason = EIO},
  };
  const auto newSize = static_cast<std::int64_t>(NewContent().size());
  const fs::perms noWrites =
      fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  for (const Route route : {Route::kHardLinks, Route::kNoRoomForATemporary, Route::kRenameRefused}) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(f.what) + ", route " + std::to_string(static_cast<int>(route)));
      // Refused a rename, the temporary file was written whole first; a
      // close that fails fails on it, before the target is touched.
      const bool refused = route == Route::kRenameRefused;
      const WriteOutcome expected = refused && f.close != 0 ? kUntouched : f.outcome;
      const TempDir dir;
      OpenToEveryone(dir.path);
      const fs::path folder = dir.path / "folder";
      fs::create_directory(folder);
      const fs::path target = folder / "out.bmp";
      const Bytes old = PatternBytes(f.oldSize, 1);
      test::WriteFile(target, old);
      fs::permissions(target, fs::perms::all);
      if (route == Route::kHardLinks) fs::create_hard_link(target, folder / "link.bmp");
      if (route == Route::kNoRoomForATemporary) fs::permissions(folder, noWrites);
      const struct stat before = StatOf(target);
      const int code = InChild(
          [&] {
            FailRenamesWith(refused ? EXDEV : 0);
            FailWritesAfter(f.writesFailAfter < 0 ? -1 : f.writesFailAfter + (refused ? newSize : 0));
            FailReservationsWith(f.reservation);
            FailTruncationsWith(f.truncation);
            FailClosesWith(f.close);
            std::string reason;
            const WriteOutcome outcome = Save(target, &reason);
            const std::string expectedReason = f.reason == 0 || expected == kWritten ? "" : std::strerror(f.reason);
            if (reason != expectedReason) {
              std::fprintf(stderr, "reason '%s', not '%s'\n", reason.c_str(), expectedReason.c_str());
              return 100;
            }
            return static_cast<int>(outcome);
          },
          route == Route::kNoRoomForATemporary ? std::optional(kNobody) : std::nullopt);
      fs::permissions(folder, fs::perms::all);
      EXPECT_EQ(code, static_cast<int>(expected)) << "0 written, 1 untouched, 2 damaged";
      const Bytes held = ReadFile(target);
      const WriteOutcome shown = held == old ? kUntouched : held == NewContent() ? kWritten : kDamaged;
      if (code == static_cast<int>(kDamaged)) {
        EXPECT_NE(shown, kUntouched) << "damaged, yet the old bytes are all there";
      } else {
        EXPECT_EQ(code, static_cast<int>(shown)) << "what the bytes show: " << static_cast<int>(shown);
      }
      EXPECT_EQ(StatOf(target).st_ino, before.st_ino) << "rewritten in place";
      EXPECT_EQ(FolderContent(folder).size(), route == Route::kHardLinks ? 2u : 1u) << "no temporary left";
    }
  }
}

// On a file system that cannot reserve space (ext2, on an image of its own),
// a file rewritten in place is written when the free space allows it and
// left as it was when it does not.
TEST(WholeFileWrite, FileSystemWithoutReservationsIsWrittenInPlaceWhenTheSpaceIsFree) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting an image takes the super-user";
  const TempDir dir;
  const fs::path image = dir.path / "ext2.img";
  const fs::path point = dir.path / "mnt";
  fs::create_directory(point);
  const std::string make = "truncate -s 4M '" + image.string() + "' && mkfs.ext2 -q -F -m 0 '" + image.string() +
                           "' >/dev/null 2>&1";
  const std::string mount = "mount -o loop '" + image.string() + "' '" + point.string() + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "no ext2 image can be mounted here";
  struct Unmount {
    std::string command;
    ~Unmount() {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "'%s' failed\n", command.c_str());
    }
  } unmount{"umount '" + point.string() + "'"};
  {
    const int fd = open((point / "probe").c_str(), O_WRONLY | O_CREAT, 0644);
    const int reserved = fallocate(fd, 0, 0, 4096);
    const int error = errno;
    close(fd);
    fs::remove(point / "probe");
    if (reserved == 0) GTEST_SKIP() << "this ext2 reserves space";
    ASSERT_EQ(error, EOPNOTSUPP);
  }

  // Longer than the new content, which glibc's emulation of the
  // reservation reads, through a descriptor open only for writing.
  const Bytes longOld = PatternBytes(9000, 1);
  test::WriteFile(point / "a.bmp", longOld);
  fs::create_hard_link(point / "a.bmp", point / "b.bmp");
  test::WriteFile(point / "c.bmp", kOld);
  fs::create_hard_link(point / "c.bmp", point / "d.bmp");
  const ino_t inode = StatOf(point / "a.bmp").st_ino;
  std::string reason;
  EXPECT_EQ(Save(point / "a.bmp", &reason), WriteOutcome::kWritten) << reason;
  EXPECT_EQ(ReadFile(point / "b.bmp"), NewContent());
  EXPECT_EQ(StatOf(point / "a.bmp").st_ino, inode);

  // With the file system full, the file is left as it was.
  const int filler = open((point / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
  const std::vector<char> chunk(4096, 'x');
  while (write(filler, chunk.data(), chunk.size()) > 0) {
  }
  close(filler);
  EXPECT_EQ(Save(point / "c.bmp", &reason), WriteOutcome::kUntouched);
  EXPECT_EQ(reason, std::strerror(ENOSPC));
  EXPECT_EQ(ReadFile(point / "d.bmp"), kOld);
}

// A member of the file's group, who may not give the file away, still gives
// the replacement that group (and its permission bits); the owner becomes
// the writer.
TEST(WholeFileWrite, ReplacementKeepsTheGroupWhenItCannotKeepTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users take the super-user to make";
  const TempDir dir;
  OpenToEveryone(dir.path);
  const fs::path target = dir.path / "shared.bmp";
  test::WriteFile(target, kOld);
  ASSERT_EQ(chown(target.c_str(), 4321, 5678), 0);
  ASSERT_EQ(chmod(target.c_str(), 0664), 0);
  const ino_t inode = StatOf(target).st_ino;
  EXPECT_EQ(InChild([&] { return Write(target) ? 0 : 1; }, Identity{1234, 1234, {5678}}), 0);
  const struct stat after = StatOf(target);
  EXPECT_EQ(ReadFile(target), NewContent());
  EXPECT_NE(after.st_ino, inode) << "replaced";
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
}

int g_signalToRaise = 0;
void RaiseSignal() { raise(g_signalToRaise); }

TEST(WholeFileWrite, SignalsDuringTheWriteRemoveTheTemporaryFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // Also where the temporary file's path would be too long for the system
    // (the target's is 4,090 characters).
    for (const bool deep : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (deep ? ", deep folder" : ""));
      const TempDir dir;
      const fs::path folder = deep ? test::MakeDeepFolder(dir.path, 4083) : dir.path;
      test::WriteFile(folder / "out.bmp", kOld);
      ASSERT_EQ(ReadFile(folder / "out.bmp"), kOld);
      const std::map<std::string, Bytes> before = FolderContent(folder);
      const int code = InChild([&] {
        g_signalToRaise = signal;
        CallBeforeEachWrite(RaiseSignal);
        Write(folder / "out.bmp");
        return 0;
      });
      EXPECT_EQ(code, 128 + signal) << "the signal takes its usual effect";
      EXPECT_EQ(FolderContent(folder), before);
    }
  }
  // A signal the process ignores stays ignored, and the write completes.
  const TempDir dir;
  const int code = InChild([&] {
    std::signal(SIGHUP, SIG_IGN);
    g_signalToRaise = SIGHUP;
    CallBeforeEachWrite(RaiseSignal);
    return Write(dir.path / "out.bmp") ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(dir.path / "out.bmp"), NewContent());
}

TEST(WholeFileWrite, TemporaryLeftByAKilledProcessShowsWhoseItIs) {
  const TempDir dir;
  const int code = InChild([&] {
    g_signalToRaise = SIGKILL;
    CallBeforeEachWrite(RaiseSignal);
    Write(dir.path / "out.bmp");
    return 0;
  });
  EXPECT_EQ(code, 128 + SIGKILL);
  const std::map<std::string, Bytes> left = FolderContent(dir.path);
  ASSERT_EQ(left.size(), 1u);
  const std::string& name = left.begin()->first;
  EXPECT_EQ(name.size(), 16u) << name;
  EXPECT_EQ(name.rfind(".malvedon-", 0), 0u) << name;
  EXPECT_TRUE(std::all_of(name.begin() + 10, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  })) << name;
}

}  // namespace
}  // namespace malvedon
