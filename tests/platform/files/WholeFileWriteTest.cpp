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
#include <thread>

#include <fcntl.h>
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

// Writes kHead then kBody to `target`.
bool Write(const fs::path& target, std::string* reason = nullptr) {
  const ByteSpan parts[] = {{kHead.data(), kHead.size()}, {kBody.data(), kBody.size()}};
  std::string why;
  const bool written = WriteWholeFile(target.string(), parts, why);
  if (reason) *reason = why;
  EXPECT_EQ(why.empty(), written) << "a reason exactly when not written: '" << why << "'";
  return written;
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

// Runs `body` in a child process, as an unprivileged user when this process
// is the super-user (whom permissions do not bind); yields the child's exit
// code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body, bool unprivileged = false) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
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
  EXPECT_EQ(InChild([&] { return Write(dir.path / "locked.bmp") ? 1 : 0; }, true), 0);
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
  EXPECT_EQ(InChild([&] { return Write(target) ? 0 : 1; }, true), 0);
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
      true);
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

int g_signalToRaise = 0;
void RaiseSignal() { raise(g_signalToRaise); }

TEST(WholeFileWrite, SignalsDuringTheWriteRemoveTheTemporaryFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const TempDir dir;
    test::WriteFile(dir.path / "out.bmp", kOld);
    const std::map<std::string, Bytes> before = FolderContent(dir.path);
    const int code = InChild([&] {
      g_signalToRaise = signal;
      CallBeforeEachWrite(RaiseSignal);
      Write(dir.path / "out.bmp");
      return 0;
    });
    EXPECT_EQ(code, 128 + signal) << "the signal takes its usual effect";
    EXPECT_EQ(FolderContent(dir.path), before);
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

namespace malvedon {
namespace {

// A part made a slice at a time: each call makes the bytes up to the
// wanted count, rounded up to a slice, final.
struct SlicedPart {
  Bytes bytes;
  std::uint64_t made = 0;
  std::uint64_t calls = 0;
};

std::uint64_t MakeSlices(void* context, std::uint64_t wanted) {
  SlicedPart& part = *static_cast<SlicedPart*>(context);
  ++part.calls;
  EXPECT_LE(wanted, part.bytes.size());
  part.made = std::max(part.made, std::min<std::uint64_t>(part.bytes.size(), (wanted + 999) / 1000 * 1000));
  return part.made;
}

TEST(WholeFileWrite, PartBeingMadeIsWrittenAsItBecomesFinalAndAgainWhenWrittenInPlace) {
  for (const int refusal : {0, EXDEV}) {
    SCOPED_TRACE(refusal);
    const TempDir dir;
    const fs::path target = dir.path / "out.bmp";
    test::WriteFile(target, kOld);
    SlicedPart part;
    part.bytes = PatternBytes(3 << 20, 4);  // several chunks of the write
    const ByteSpan head[] = {{kHead.data(), kHead.size()}};
    std::string why;
    FailRenamesWith(refusal);
    EXPECT_TRUE(WriteWholeFile(target.string(), head, MadePart{{part.bytes.data(), part.bytes.size()}, MakeSlices, &part},
                               why));
    FailRenamesWith(0);
    Bytes expected = kHead;
    expected.insert(expected.end(), part.bytes.begin(), part.bytes.end());
    EXPECT_TRUE(ReadFile(target) == expected);
    EXPECT_GT(part.calls, 2u);
    EXPECT_EQ(FolderContent(dir.path).size(), 1u);
  }
}

}  // namespace
}  // namespace malvedon
