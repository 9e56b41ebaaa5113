// The one table of what is accepted: how its columns relate, and the rows
// the reader, the device description and the screen device look up.
#include <gtest/gtest.h>

#include "platform/format/AcceptedFormats.h"

namespace malvedon {
namespace {

TEST(AcceptedFormats, HeaderKindsHangTogether) {
  for (const HeaderKind& k : kHeaderKinds) {
    SCOPED_TRACE(k.bytes);
    EXPECT_EQ(FindHeaderKind(k.bytes), &k) << "one row per size";
    // A block holds what the reader leaves: what it reads, always or on
    // request, a core header widened to 40 bytes.
    EXPECT_EQ(k.kept, (k.read || k.onRequest) && k.bytes != kCoreHeaderBytes);
    // What a block holds is described to the drawing services as it is.
    EXPECT_TRUE(!k.kept || k.decoded);
    EXPECT_FALSE(k.read && k.onRequest) << "on request means not read by default";
    // The way out is offered only for a header the reader refuses by default.
    EXPECT_TRUE(!k.common || !k.read);
  }
  EXPECT_EQ(FindHeaderKind(100), nullptr);
  EXPECT_FALSE(HeaderRead(100, true));
  // On request, the later versions of the 40-byte header short of the
  // 124-byte one; never the OS/2 2.x header, which is laid out otherwise.
  for (const std::uint32_t bytes : {kV2HeaderBytes, kV3HeaderBytes, kV4HeaderBytes}) {
    EXPECT_FALSE(HeaderRead(bytes, false)) << bytes;
    EXPECT_TRUE(HeaderRead(bytes, true)) << bytes;
  }
  EXPECT_FALSE(HeaderRead(kOs2HeaderBytes, true));
  EXPECT_FALSE(HeaderKept(kCoreHeaderBytes));
  EXPECT_TRUE(HeaderRead(kCoreHeaderBytes, false));
}

TEST(AcceptedFormats, DepthsAreDrawnWithTheirCompressionsOnly) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t compression;
    bool drawn;
  };
  for (const Case c : {Case{24, BI_RGB, true}, Case{2, BI_RGB, false}, Case{64, BI_RGB, false},
                       Case{8, BI_RLE8, true}, Case{4, BI_RLE8, false}, Case{4, BI_RLE4, true},
                       Case{8, BI_RLE4, false}, Case{16, BI_BITFIELDS, true}, Case{24, BI_BITFIELDS, false},
                       Case{32, BI_BITFIELDS, true}, Case{24, BI_JPEG, false}, Case{32, BI_ALPHABITFIELDS, false}}) {
    EXPECT_EQ(DepthDrawn(c.bits, c.compression), c.drawn) << c.bits << " bits, compression " << c.compression;
  }
}

}  // namespace
}  // namespace malvedon
