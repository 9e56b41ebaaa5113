#include "platform/screen/PixelSqueeze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace malvedon {
namespace {

TEST(PixelSqueeze, KeepsThreeBytesOfEveryPixelAndWritesNothingPast) {
  // Every count across several 16- and 64-pixel blocks and their tails,
  // from unaligned places; the bytes after the output must stay as they
  // were.
  constexpr std::int64_t kMaxCount = 200;
  std::vector<std::uint8_t> in(4 * kMaxCount + 3);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (const auto squeeze : {&Squeeze32To24, &Squeeze32To24Portable}) {
    for (std::int64_t count = 0; count <= kMaxCount; ++count) {
      for (std::size_t shift : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "count " << count << ", shift " << shift
                                        << (squeeze == &Squeeze32To24 ? "" : ", portable"));
        std::vector<std::uint8_t> out(3 * static_cast<std::size_t>(count) + 1 + 16, 0xEE);
        squeeze(in.data() + shift, count, out.data() + 1);
        std::vector<std::uint8_t> expected(out.size(), 0xEE);
        for (std::int64_t x = 0; x < count; ++x) {
          for (int k = 0; k < 3; ++k)
            expected[1 + 3 * static_cast<std::size_t>(x) + k] = in[shift + 4 * static_cast<std::size_t>(x) + k];
        }
        EXPECT_EQ(out, expected);
      }
    }
  }
}

}  // namespace
}  // namespace malvedon
