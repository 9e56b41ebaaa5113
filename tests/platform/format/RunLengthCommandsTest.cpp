// The one reader of run-length commands: what each command is, where the
// next one starts and how far the stream must reach for the command to be
// read as it is, at every cut of a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/format/RunLengthCommands.h"

namespace malvedon {
namespace {

struct Case {
  const char* what;
  std::vector<std::uint8_t> stream;
  bool nibbles;
  RunLengthOp op;
  std::uint8_t pixels, value, dx, dy;
  std::uint64_t data, next, needs;
};

TEST(RunLengthCommands, EachCommandIsReadWithItsOperandsAndTheBytesItNeeds) {
  using Op = RunLengthOp;
  const std::vector<std::uint8_t> run255(2 + 255, 9);
  std::vector<std::uint8_t> stored255 = run255;
  stored255[0] = 0;
  stored255[1] = 255;
  const Case cases[] = {
      {"encoded run", {5, 0x21, 0, 0}, false, Op::kEncodedRun, 5, 0x21, 0, 0, 0, 2, 2},
      {"end of line", {0, 0, 7, 7}, false, Op::kEndOfLine, 0, 0, 0, 0, 0, 2, 2},
      {"end of bitmap", {0, 1}, false, Op::kEndOfBitmap, 0, 0, 0, 0, 0, 2, 2},
      {"delta", {0, 2, 3, 250, 0, 0}, false, Op::kDelta, 0, 0, 3, 250, 0, 4, 4},
      {"delta without its last byte", {0, 2, 3}, false, Op::kCutDelta, 0, 0, 0, 0, 0, 3, 3},
      {"delta without its two bytes", {0, 2}, false, Op::kCutDelta, 0, 0, 0, 0, 0, 2, 2},
      {"stored run, even", {0, 4, 1, 2, 3, 4, 0, 1}, false, Op::kStoredRun, 4, 0, 0, 0, 2, 6, 6},
      {"stored run, odd, padded", {0, 3, 1, 2, 3, 0, 0, 1}, false, Op::kStoredRun, 3, 0, 0, 0, 2, 6, 5},
      {"stored run, odd, the padding byte missing", {0, 3, 1, 2, 3}, false, Op::kStoredRun, 3, 0, 0, 0, 2, 5, 5},
      {"stored run without a pixel", {0, 3, 1, 2}, false, Op::kCutRun, 3, 0, 0, 0, 2, 4, 4},
      {"stored run of nibbles", {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, true, Op::kStoredRun, 5, 0, 0, 0, 2, 6, 5},
      {"stored run of nibbles, odd bytes", {0, 3, 0x12, 0x30, 0, 1}, true, Op::kStoredRun, 3, 0, 0, 0, 2, 4, 4},
      {"stored run of nibbles without a byte", {0, 4, 0x12}, true, Op::kCutRun, 4, 0, 0, 0, 2, 3, 3},
      // 255 bytes round up to 256, taken in 8 bits: the step is 0 and the
      // run's own bytes are the next command, but all 255 must be there.
      {"255 stored pixels", stored255, false, Op::kStoredRun, 255, 0, 0, 0, 2, 2, 257},
      {"255 stored nibbles", stored255, true, Op::kStoredRun, 255, 0, 0, 0, 2, 130, 130},
      {"one byte", {7}, false, Op::kEnd, 0, 0, 0, 0, 0, 1, 1},
      {"nothing", {}, false, Op::kEnd, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunLengthCommand r = ReadRunLengthCommand(c.stream.data(), c.stream.size(), 0, c.nibbles);
    EXPECT_EQ(r.op, c.op);
    EXPECT_EQ(r.pixels, c.pixels);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.dx, c.dx);
    EXPECT_EQ(r.dy, c.dy);
    if (c.op == Op::kStoredRun || c.op == Op::kCutRun) {
      EXPECT_EQ(r.data, c.data);
    }
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(r.needs, c.needs);
  }
}

TEST(RunLengthCommands, AStreamEndsWhereTheLastCommandStepsPastIt) {
  // A stored run whose padding byte would follow the stream steps to its
  // end, where the stream holds nothing more.
  const std::uint8_t stream[] = {0, 3, 1, 2, 3};
  const RunLengthCommand run = ReadRunLengthCommand(stream, sizeof stream, 0, false);
  ASSERT_EQ(run.next, sizeof stream);
  const RunLengthCommand end = ReadRunLengthCommand(stream, sizeof stream, run.next, false);
  EXPECT_EQ(end.op, RunLengthOp::kEnd);
  EXPECT_EQ(end.next, sizeof stream);
}

TEST(RunLengthCommands, ACommandIsReadAlikeFromEveryStreamThatHoldsWhatItNeeds) {
  // Cut after `needs` bytes or later, a command reads as in the whole
  // stream; cut before, it reads otherwise: as the stream's end or as a
  // command cut short.
  std::vector<std::uint8_t> stream = {3, 0x44, 0, 0, 0, 2, 9, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 255};
  stream.insert(stream.end(), 255, 1);
  stream.insert(stream.end(), {0, 1});
  for (const bool nibbles : {false, true}) {
    for (std::uint64_t at = 0; at < stream.size();) {
      const RunLengthCommand whole = ReadRunLengthCommand(stream.data(), stream.size(), at, nibbles);
      for (std::uint64_t size = at; size <= stream.size(); ++size) {
        const RunLengthCommand cut = ReadRunLengthCommand(stream.data(), size, at, nibbles);
        // A stream cut before a padding byte ends where it is cut.
        const bool alike =
            cut.op == whole.op && cut.next == std::min(whole.next, size) && cut.needs == whole.needs;
        EXPECT_EQ(alike, size >= whole.needs) << "command at " << at << ", stream cut at " << size;
      }
      if (whole.op == RunLengthOp::kEnd || whole.op == RunLengthOp::kEndOfBitmap) break;
      at = whole.next;
    }
  }
}

}  // namespace
}  // namespace malvedon
