// Every file of the conformance suite that loads must convert to exactly what
// the platform renders from it, or fail where the platform makes no bitmap;
// with the 52-, 56- and 108-byte headers read, as --read-v4 reads them, too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "bitmap/BmpReader.h"
#include "convert/ConvertDibDepth.h"
#include "platform/format/AcceptedFormats.h"

namespace malvedon {
namespace {

// Reads one name per line, in the "g/name.bmp" form that SuiteFiles builds, so the test can look a
// file up directly. A list that cannot be opened gives an empty set, which the test rejects before
// its loop.
std::set<std::string> RefusedFiles() {
  std::set<std::string> names;
  std::ifstream in(test::SuiteRefDir() / "refused.txt");
  for (std::string line; std::getline(in, line);) {
    // getline removes only the '\n', so a list with CRLF line ends would leave names such as
    // "g/a.bmp\r" that match no file.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.insert(line);
  }
  return names;
}

// Each name keeps its folder, so the same string finds the file under SuiteDir, its rendering
// under SuiteRefDir and its entry in the refused set.
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  for (const char* folder : {"g", "q", "b"}) {
    for (const auto& entry : std::filesystem::directory_iterator(test::SuiteDir() / folder)) {
      if (entry.path().extension() == ".bmp")
        names.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
  }
  // directory_iterator gives entries in no set order; the test later compares loadedWithV4 with a
  // list in sorted order.
  std::sort(names.begin(), names.end());
  return names;
}

// Width, height and the pixel array (DibStoredImageBytes of it) of a 24-bit block.
struct Image24 {
  std::int32_t width = 0;
  std::int32_t height = 0;
  test::Bytes pixels;
};

// Gives an empty image when the block's parts can't be located, the height is negative or the
// pixel array is shorter than the header calls for. The caller asserts that the reference image is
// not empty, so two failures can't pass as a match.
Image24 PixelsOf24BitBlock(const DibBlock& block) {
  const std::optional<DibParts> parts = LocateDibParts(block);
  if (!parts || parts->header.biHeight < 0) return {};
  const std::int64_t bytes = DibStoredImageBytes(parts->header);
  if (bytes < 0 || static_cast<std::uint64_t>(bytes) > parts->pixelBytes) return {};
  const std::uint8_t* p = block.bytes.data() + parts->pixelOffset;
  return Image24{parts->header.biWidth, parts->header.biHeight, test::Bytes(p, p + bytes)};
}

TEST(SuiteConversion, EveryLoadableFileConvertsAsThePlatformRendersIt) {
  MALVEDON_NEED_SUITE();
  const std::set<std::string> refused = RefusedFiles();
  ASSERT_FALSE(refused.empty());
  const std::vector<std::string> files = SuiteFiles();
  ASSERT_GT(files.size(), 50u);

  BmpReadOptions withV4;
  withV4.readV4Headers = true;
  std::vector<std::string> notLoaded;
  std::vector<std::string> loadedWithV4;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = (test::SuiteDir() / name).string();
    const std::optional<DibBlock> plain = LoadBmpFile(path);
    BmpLoadInfo info;
    // Not const, since a successful conversion below empties the block it is given.
    std::optional<DibBlock> block = LoadBmpFile(path, &info, withV4);
    if (plain) {
      // The option changes nothing for a file read without it.
      ASSERT_TRUE(block);
      EXPECT_EQ(block->bytes, plain->bytes);
    } else if (block) {
      EXPECT_TRUE(info.headerSize == kV2HeaderBytes || info.headerSize == kV3HeaderBytes ||
                  info.headerSize == kV4HeaderBytes)
          << info.headerSize;
      loadedWithV4.push_back(name);
    }
    // A file that doesn't load even with the option is no failure; its name is only printed at the
    // end.
    if (!block) {
      notLoaded.push_back(name);
      continue;
    }
    const BITMAPINFOHEADER h = ReadInfoHeader(block->bytes.data());
    // Worked out before any conversion, while the block still has its header.
    const bool is24 = h.biBitCount == 24 && h.biCompression == BI_RGB;

    if (refused.count(name)) {
      const test::Bytes before = block->bytes;
      EXPECT_FALSE(ConvertDibDepth(*block, 24, BI_RGB).has_value());
      EXPECT_EQ(block->bytes, before) << "a failed conversion must leave its source alone";
      continue;
    }

    std::optional<DibBlock> converted;
    // A file that is already uncompressed 24-bit is compared as loaded.
    if (!is24) {
      converted = ConvertDibDepth(*block, 24, BI_RGB);
      ASSERT_TRUE(converted.has_value());
      EXPECT_TRUE(block->bytes.empty()) << "a successful conversion consumes its source";
    }
    const Image24 got = PixelsOf24BitBlock(is24 ? *block : *converted);

    std::optional<DibBlock> reference = LoadBmpFile((test::SuiteRefDir() / name).string());
    ASSERT_TRUE(reference.has_value()) << "no rendering to compare with";
    const Image24 want = PixelsOf24BitBlock(*reference);
    ASSERT_FALSE(want.pixels.empty());
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    if (got.pixels != want.pixels) {
      // Stops at the shorter array's end: arrays of 12 and 16 bytes with the same first 12 report
      // byte 12. The failure is not fatal, so later files are still compared.
      std::size_t i = 0;
      while (i < std::min(got.pixels.size(), want.pixels.size()) && got.pixels[i] == want.pixels[i]) ++i;
      ADD_FAILURE() << "pixel arrays differ (" << got.pixels.size() << " and " << want.pixels.size()
                    << " bytes), first at byte " << i;
    }
  }

  // The suite's 52-, 56- and 108-byte files, all rendered by the platform.
  EXPECT_EQ(loadedWithV4, (std::vector<std::string>{"g/pal8v4.bmp", "q/rgb32h52.bmp", "q/rgba32h56.bmp"}));
  std::cout << "Files the loader does not accept, even with the 108-byte header and its shorter versions:";
  for (const std::string& name : notLoaded) std::cout << ' ' << name;
  std::cout << '\n';
}

}  // namespace
}  // namespace malvedon
