// The file layer on its two sources: bytes in memory must read, seek and
// report exactly as the same bytes in a file on disk, ends and faults
// included.
#include "platform/files/FileIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "TestFiles.h"
#include "platform/files/FileFaults.h"

namespace malvedon {
namespace {

using test::Bytes;
using test::PatternBytes;

// At 100 bytes long, this fixes the numbers in the step table: reads stop at 100, and a seek may
// go beyond it.
const Bytes kContent = PatternBytes(100, 5);

// The same bytes opened once from disk and once from memory.
struct BothSources {
  // Members are destroyed in reverse order, so the folder outlives both files.
  test::TempDir dir;
  PlatformFile disk;
  PlatformFile memory;
  // A failed open is recorded but does not stop construction, so the test goes on with whatever
  // state that file is in.
  explicit BothSources(const Bytes& content) {
    const std::filesystem::path path = dir.path / "file.bin";
    test::WriteFile(path, content);
    EXPECT_TRUE(OpenFileForReading(path.string(), disk));
    EXPECT_TRUE(OpenMemoryForReading(content.data(), content.size(), memory));
  }
};

enum class Op { kRead, kSeekStart, kSeekCurrent, kLength };

struct Step {
  Op op;
  std::int64_t argument;  // bytes to read, or the seek offset
  std::int64_t result;    // bytes read, 1 for a seek that succeeds, or the length
  std::int64_t position;  // FilePosition afterwards
};

TEST(FileIo, MemoryReadsAndSeeksAsADiskFile) {
  // The steps form one sequence, each starting where the last one left the position, so inserting
  // or moving one changes the results after it. For example, the seek to 150 and then by -60 lands
  // on 90, from where a read of 20 yields only 10 bytes.
  const Step steps[] = {
      {Op::kLength, 0, 100, 0},
      {Op::kRead, 10, 10, 10},
      {Op::kRead, 0, 0, 10},
      {Op::kSeekStart, 95, 1, 95},
      {Op::kRead, 10, 5, 100},  // short read at the end
      {Op::kRead, 1, 0, 100},   // nothing at the end
      {Op::kSeekStart, 150, 1, 150},  // past the end
      {Op::kLength, 0, 100, 150},
      {Op::kRead, 4, 0, 150},
      {Op::kSeekCurrent, -60, 1, 90},
      {Op::kRead, 20, 10, 100},
      {Op::kSeekCurrent, -101, 0, 100},  // before the start
      {Op::kSeekStart, -1, 0, 100},
      {Op::kSeekCurrent, -100, 1, 0},
      {Op::kSeekCurrent, 0, 1, 0},
      {Op::kRead, 100, 100, 100},
      {Op::kSeekCurrent, std::int64_t{1} << 20, 1, 100 + (std::int64_t{1} << 20)},
      {Op::kSeekCurrent, INT64_MAX, 0, 100 + (std::int64_t{1} << 20)},
      {Op::kSeekStart, 0, 1, 0},
      {Op::kRead, 200, 100, 100},
  };
  BothSources files(kContent);
  for (PlatformFile* file : {&files.disk, &files.memory}) {
    SCOPED_TRACE(file == &files.disk ? "disk" : "memory");
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      const Step& s = steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      // The extra byte keeps the buffer from being empty, so even a read of 0 bytes gets a real
      // pointer.
      Bytes buffer(static_cast<std::size_t>(s.op == Op::kRead ? s.argument : 0) + 1, 0);
      std::int64_t result = 0;
      switch (s.op) {
        case Op::kRead:
          result = static_cast<std::int64_t>(
              ReadFileBytes(*file, buffer.data(), static_cast<std::uint64_t>(s.argument)));
          break;
        case Op::kSeekStart:
          result = SeekFile(*file, s.argument, SeekFrom::kStart);
          break;
        case Op::kSeekCurrent:
          // In the INT64_MAX step the position is already 1,048,676, so the sum would not fit in
          // 64 bits; the seek must be refused and the position kept.
          result = SeekFile(*file, s.argument, SeekFrom::kCurrent);
          break;
        case Op::kLength:
          result = FileLength(*file);
          break;
      }
      EXPECT_EQ(result, s.result);
      EXPECT_EQ(FilePosition(*file), s.position);
      // A wrong count skips the comparison, since it could put the ranges below out of bounds.
      if (s.op == Op::kRead && result == s.result) {
        // The bytes read end at the new position. Clamping to 100 keeps the iterator valid for the
        // empty read at 150, which then compares two empty ranges.
        const auto end = kContent.begin() + std::min<std::int64_t>(s.position, 100);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + result), Bytes(end - result, end));
      }
    }
    // Short reads at the end and refused seeks do not count as read failures.
    EXPECT_FALSE(FileReadFailed(*file));
  }
}

TEST(FileIo, InjectedReadFailureFailsMemoryAsADiskFile) {
  BothSources files(kContent);
  for (PlatformFile* file : {&files.disk, &files.memory}) {
    SCOPED_TRACE(file == &files.disk ? "disk" : "memory");
    Bytes buffer(20);
    // The budget belongs to no particular file, so it is set afresh for each source: 20 bytes go
    // to the first read, leaving 10 for the second.
    FailReadsAfter(30);
    EXPECT_EQ(ReadFileBytes(*file, buffer.data(), 20), 20u);
    EXPECT_FALSE(FileReadFailed(*file));
    // Cleared so that EIO can only come from the read that follows.
    errno = 0;
    EXPECT_EQ(ReadFileBytes(*file, buffer.data(), 20), 10u);
    EXPECT_EQ(errno, EIO);
    FailReadsAfter(-1);
    EXPECT_TRUE(FileReadFailed(*file));
    // The 10 bytes delivered before the failure moved the position to 30, so reading resumes
    // there.
    EXPECT_EQ(ReadFileBytes(*file, buffer.data(), 20), 20u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(kContent.begin() + 30, kContent.begin() + 50));
    EXPECT_TRUE(FileReadFailed(*file)) << "a failure stays told";
  }
}

TEST(FileIo, EmptyAndClosedFilesAnswerAlike) {
  // The braces matter: with parentheses this would declare a function.
  BothSources files{Bytes()};
  // A null pointer is accepted when the size is 0; with a size of 1 it is refused further down.
  EXPECT_TRUE(OpenMemoryForReading(nullptr, 0, files.memory));
  std::uint8_t byte = 0;
  for (PlatformFile* file : {&files.disk, &files.memory}) {
    SCOPED_TRACE(file == &files.disk ? "disk" : "memory");
    EXPECT_EQ(FileLength(*file), 0);
    EXPECT_EQ(ReadFileBytes(*file, &byte, 1), 0u);
    EXPECT_TRUE(SeekFile(*file, 8, SeekFrom::kStart));
    EXPECT_FALSE(FileReadFailed(*file));
    EXPECT_TRUE(CloseFile(*file));
    EXPECT_FALSE(CloseFile(*file));
    // A closed file answers -1, which sets it apart from an empty one at 0.
    EXPECT_EQ(FilePosition(*file), -1);
    EXPECT_EQ(FileLength(*file), -1);
    EXPECT_EQ(ReadFileBytes(*file, &byte, 1), 0u);
    EXPECT_FALSE(SeekFile(*file, 0, SeekFrom::kStart));
    EXPECT_FALSE(SeekFile(*file, 0, SeekFrom::kCurrent));
  }
  PlatformFile memory;
  EXPECT_FALSE(OpenMemoryForReading(nullptr, 1, memory));
  EXPECT_EQ(FilePosition(memory), -1);
  // Asserted because a file that never opened would also refuse the write, proving nothing.
  ASSERT_TRUE(OpenMemoryForReading(kContent.data(), kContent.size(), memory));
  EXPECT_FALSE(WriteFileBytes(memory, kContent.data(), 1)) << "memory is read only";
}

}  // namespace
}  // namespace malvedon
