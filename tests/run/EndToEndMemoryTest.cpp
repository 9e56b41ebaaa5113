// The built tool under a real memory limit: a run that cannot fit ends with
// its step's status and a reason instead of being killed, and a run that
// fits runs as it does without the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/memory/AvailableMemory.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace malvedon {
namespace {

using test::BmpFields;
using test::MakeBmpBytes;
using test::TempDir;
using test::WriteFile;

// A file that ends after its header: every pixel the run reads is black.
void WriteBareHeader(const std::filesystem::path& file, int width, int height, std::uint16_t bitCount,
                     std::uint32_t compression = BI_RGB) {
  BmpFields f;
  f.width = width;
  f.height = height;
  f.bitCount = bitCount;
  f.compression = compression;
  if (compression == BI_BITFIELDS) f.masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  WriteFile(file, MakeBmpBytes(f));
}

TEST(EndToEnd, ALargeRunThatFitsEndsAsItAlwaysHas) {
  // Two 100 MB images: the run weighs its memory against the system's room
  // and goes on.
  const TempDir dir;
  WriteBareHeader(dir.path / "large.bmp", 6000, 6000, 24);
  const test::ToolResult result = test::RunTool(dir.path, {"-1:large", "-2:large", "-b:15", "-s", "--verbose"});
  EXPECT_EQ(result.output, "270\n");
  EXPECT_EQ(result.error.find("not enough memory"), std::string::npos) << result.error;
}

#ifndef _WIN32
// How the tool ended when run directly, no shell in between.
struct DirectRun {
  bool exited = false;  // false: killed by a signal
  int exitCode = -1;
  std::string output;
  std::string error;
  std::uint64_t peakBytes = 0;  // its largest resident memory
};

// Runs the tool in `dir` with `prepare` done first in its own process
// (which fails the run when it returns false).
DirectRun RunToolDirectly(const std::filesystem::path& dir, const std::vector<std::string>& args,
                          const std::function<bool()>& prepare) {
  const std::filesystem::path out = dir / ".direct-output";
  const std::filesystem::path err = dir / ".direct-error";
  std::vector<std::string> words = {MALVEDON_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
      _exit(125);
    if (!prepare()) _exit(125);
    execv(argv[0], argv.data());
    _exit(126);
  }
  DirectRun run;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  const test::Bytes o = test::ReadFile(out);
  const test::Bytes e = test::ReadFile(err);
  run.output.assign(o.begin(), o.end());
  run.error.assign(e.begin(), e.end());
  return run;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool written = std::fputs(text.c_str(), f) >= 0;
  return std::fclose(f) == 0 && written;
}

std::string ReadText(const std::string& path) {
  const test::Bytes bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}


// A memory cgroup of the test's own, beneath the one the test runs in;
// unusable where none can be made there (no permission, no memory
// controller handed down). Removed when done with.
class MemoryCgroup {
 public:
  MemoryCgroup() {
    const std::string self = ReadText("/proc/self/cgroup");
    const std::string name = "/malvedon-test-" + std::to_string(getpid());
    if (const std::optional<std::string_view> path = CgroupPathIn(self, false);
        path && std::filesystem::exists("/sys/fs/cgroup/memory")) {
      Make("/sys/fs/cgroup/memory" + std::string(*path) + name, "memory.limit_in_bytes");
    } else if (const std::optional<std::string_view> unified = CgroupPathIn(self, true)) {
      Make("/sys/fs/cgroup" + std::string(*unified) + name, "memory.max");
    }
  }
  ~MemoryCgroup() {
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  bool Usable() const { return !dir_.empty(); }
  bool Limit(std::uint64_t bytes) const { return WriteText(dir_ + "/" + limitFile_, std::to_string(bytes)); }
  // Moves the calling process in: done in the child that becomes the tool.
  bool Join() const { return WriteText(dir_ + "/cgroup.procs", "0"); }

 private:
  void Make(const std::string& dir, const std::string& limitFile) {
    if (mkdir(dir.c_str(), 0755) != 0) return;
    dir_ = dir;
    limitFile_ = limitFile;
    if (!std::filesystem::exists(dir_ + "/" + limitFile_) || !Limit(std::uint64_t{1} << 40)) {
      rmdir(dir_.c_str());
      dir_.clear();
    }
  }

  std::string dir_;
  std::string limitFile_;
};
#endif

TEST(EndToEnd, ARunThatCannotFitUnderAMemoryLimitEndsWithItsStepsStatusAndAReason) {
#ifdef _WIN32
  GTEST_SKIP() << "the limit is set on a POSIX process";
#else
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own memory is not what a run weighs";
#endif
  if (test::ToolIsEmulated()) GTEST_SKIP() << "the limit is set on the tool's own process";
  constexpr std::uint64_t kLimit = std::uint64_t{400} << 20;
  // In a memory cgroup, which kills a process that takes more, where the
  // test may make one; else under an address-space limit, which refuses it
  // memory.
  const MemoryCgroup cgroup;
  const bool limited = cgroup.Usable() && cgroup.Limit(kLimit);
  const std::function<bool()> underLimit = [&] {
    if (limited) return cgroup.Join();
    const rlimit limit{kLimit, kLimit};
    return setrlimit(RLIMIT_AS, &limit) == 0;
  };
  SCOPED_TRACE(limited ? "in a memory cgroup" : "under an address-space limit");

  const TempDir dir;
  WriteBareHeader(dir.path / "big.bmp", 16383, 16383, 32);  // 1.1 GB of pixels in a 54-byte file
  WriteBareHeader(dir.path / "mid.bmp", 7000, 7000, 32);    // two fit as read, not both converted
  WriteBareHeader(dir.path / "normal.bmp", 4000, 4000, 24);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // the start of what standard error or the report says
  };
  const Case cases[] = {
      {{"-1:big", "-2:big", "-b:15", "-s", "--verbose"},
       -110,
       "malvedon: cannot read the first image 'big.bmp': not enough memory (16383 x 16383): needs 1.1 GB, "},
      {{"-1:normal", "-2:big", "--json"},
       -210,
       "\"reason\": \"not enough memory (16383 x 16383): needs 1.1 GB, "},
      {{"-1:mid", "-2:mid", "-b:15", "-s", "--verbose"},
       -207,
       "malvedon: cannot bring the second image 'mid.bmp' to 24 bits per pixel: not enough memory: needs "},
      {{"-1:normal", "-2:normal", "-b:15", "-s", "--verbose"}, 270, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const DirectRun run = RunToolDirectly(dir.path, c.args, underLimit);
    ASSERT_TRUE(run.exited) << "killed";
    EXPECT_EQ(run.exitCode, test::ExitCodeOf(c.status));
    const std::string& said = c.args.back() == "--json" ? run.output : run.error;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (c.args.back() == "--verbose") {
      EXPECT_EQ(run.output, std::to_string(c.status) + "\n");
    }
  }
#endif
}

TEST(EndToEnd, UnderAMemoryLimitARunIsRefusedOnlyWhereItWouldNotFit) {
#ifdef _WIN32
  GTEST_SKIP() << "the limit is set on a POSIX process";
#else
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own memory is not what a run weighs";
#endif
  if (test::ToolIsEmulated()) GTEST_SKIP() << "the limit is set on the tool's own process";
  const MemoryCgroup cgroup;
  if (!cgroup.Usable()) GTEST_SKIP() << "no memory cgroup can be made here";
  // Each kind of image through every step a run can take; the kernel kills
  // a process of the cgroup that takes more than its limit.
  struct Case {
    const char* what;
    std::uint16_t bitCount;
    std::uint32_t compression;
  };
  const Case cases[] = {
      {"24-bit", 24, BI_RGB}, {"32-bit", 32, BI_RGB}, {"8-bit", 8, BI_RGB},
      {"BI_RLE8", 8, BI_RLE8}, {"16-bit 5-6-5", 16, BI_BITFIELDS},
  };
  const TempDir dir;
  const std::function<bool()> join = [&] { return cgroup.Join(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBareHeader(dir.path / "image.bmp", 3000, 3000, c.bitCount, c.compression);
    const std::vector<std::string> args = {"-1:image", "-2:image", "-b:15", "--json", "--overlay=change.png"};
    ASSERT_TRUE(cgroup.Limit(std::uint64_t{1} << 40));
    const DirectRun unlimited = RunToolDirectly(dir.path, args, join);
    ASSERT_TRUE(unlimited.exited);
    ASSERT_GT(unlimited.peakBytes, std::uint64_t{64} << 20) << "large enough to be weighed";

    // Just below what the run takes, a step is refused and the run ends.
    ASSERT_TRUE(cgroup.Limit(unlimited.peakBytes / 10 * 9));
    const DirectRun tight = RunToolDirectly(dir.path, args, join);
    ASSERT_TRUE(tight.exited) << "killed";
    EXPECT_NE(tight.output.find("not enough memory"), std::string::npos) << tight.output;

    // With half as much again to spare, nothing is.
    ASSERT_TRUE(cgroup.Limit(unlimited.peakBytes / 2 * 3 + (std::uint64_t{16} << 20)));
    const DirectRun roomy = RunToolDirectly(dir.path, args, join);
    ASSERT_TRUE(roomy.exited);
    EXPECT_EQ(roomy.exitCode, unlimited.exitCode);
    EXPECT_EQ(roomy.output, unlimited.output);
  }
#endif
}

}  // namespace
}  // namespace malvedon
