/*
 * Checks SaveBmpFile by loading a BMP from memory, saving the block into a temporary folder and
 * comparing the bytes on disk with what went in. Rgb24File supplies inputs that the saved file
 * must reproduce exactly, and FolderContent takes pictures of a folder before and after a save
 * that has to fail. FailWritesAfter makes writes fail once a number of bytes has gone out, and -1
 * switches that off again, which has to happen before the next save that should succeed.
 */
#include "bitmap/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>

#include "TestFiles.h"
#include "bitmap/BmpReader.h"
#include "platform/files/FileIo.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace malvedon {
namespace {

using test::BmpFields;
using test::Bytes;
using test::HeaderOf;
using test::LoadBmpBytes;
using test::MakeBmpBytes;
using test::PatternBytes;
using test::ReadFile;
using test::TempDir;

// A 24-bit file as the writer would produce it: biSizeImage filled in, every
// padding byte set, so that a lost or moved byte shows.
Bytes Rgb24File(int width, int height) {
  BmpFields f;
  f.width = width;
  f.height = height;
  // The size counts row padding, so the pattern covers padding too: 5 x 2 gives rows of 15 bytes
  // stored in 16, and 32 bytes in all. Both sides must be positive, as a negative product would
  // turn into a huge unsigned size.
  f.sizeImage = static_cast<std::uint32_t>(DibRowBytes(24, width) * height);
  f.pixels = PatternBytes(f.sizeImage);
  return MakeBmpBytes(f);
}

TEST(BmpWriter, RoundTripKeepsEveryByte) {
  // Widths 1 to 4 leave 1, 2, 3 and 0 padding bytes per row, which is every case there is.
  std::vector<std::pair<int, int>> sizes = {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {47, 33}};
  const TempDir dir;
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const Bytes file = Rgb24File(width, height);
    const std::optional<DibBlock> block = LoadBmpBytes(file);
    ASSERT_TRUE(block);
    const std::filesystem::path saved = dir.path / "saved.bmp";
    ASSERT_EQ(SaveBmpFile(saved.string(), &*block), 1);
    const Bytes written = ReadFile(saved);
    EXPECT_EQ(written, file);
    // The size at offset 2 counts the whole file, the 14-byte file header included. The pixel
    // offset at 10 is 14 + 40 = 54, as a 24-bit image has no table here.
    EXPECT_EQ(GetU32(&written[2]), block->bytes.size() + kFileHeaderBytes);
    EXPECT_EQ(GetU32(&written[10]), 54u);

    const std::optional<DibBlock> back = LoadBmpFile(saved.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, block->bytes);
  }
}

TEST(BmpWriter, FileHeaderCountsHeaderAndTable) {
  // bfOffBits = biSize + masks and table + 14, whatever the header size.
  struct Case {
    const char* what;
    std::uint32_t headerSize;
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint32_t clrUsed;
    std::uint32_t offBits;
  };
  // The expected offsets start from 14 + 40 = 54 or 14 + 124 = 138. Four colours add 4 x 4 = 16
  // bytes, and three bitfield masks add 12.
  for (const Case c : {Case{"8-bit, 4 colours", kInfoHeaderBytes, 8, BI_RGB, 4, 54 + 16},
                       Case{"124-byte 24-bit", kV5HeaderBytes, 24, BI_RGB, 0, 138},
                       Case{"124-byte 8-bit, 4 colours", kV5HeaderBytes, 8, BI_RGB, 4, 138 + 16},
                       Case{"124-byte bitfields", kV5HeaderBytes, 32, BI_BITFIELDS, 0, 138 + 12},
                       Case{"40-byte bitfields", kInfoHeaderBytes, 16, BI_BITFIELDS, 0, 54 + 12}}) {
    SCOPED_TRACE(c.what);
    BmpFields f;
    f.headerSize = c.headerSize;
    f.width = 3;
    f.height = 2;
    f.bitCount = c.bits;
    f.compression = c.compression;
    f.clrUsed = c.clrUsed;
    f.table = PatternBytes(4 * c.clrUsed, 40);
    if (c.compression == BI_BITFIELDS) f.masks = PatternBytes(kMaskBytes, 90);
    // Two rows of three pixels, padded: 8 bits take 4 bytes a row, 16 bits take 8, and 24 and 32
    // bits both take 12.
    f.pixels = PatternBytes(static_cast<std::size_t>(DibRowBytes(c.bits, 3) * 2));
    const std::optional<DibBlock> block = LoadBmpBytes(MakeBmpBytes(f));
    ASSERT_TRUE(block);

    const TempDir dir;
    const std::filesystem::path saved = dir.path / "saved.bmp";
    ASSERT_EQ(SaveBmpFile(saved.string(), &*block), 1);
    const Bytes written = ReadFile(saved);
    // This has to stop the test on failure, because the lines below index and slice the file at
    // fixed offsets.
    ASSERT_EQ(written.size(), block->bytes.size() + kFileHeaderBytes);
    EXPECT_EQ(GetU16(&written[0]), kBmpSignature);
    EXPECT_EQ(GetU32(&written[2]), written.size());
    EXPECT_EQ(GetU32(&written[6]), 0u);  // both reserved fields
    EXPECT_EQ(GetU32(&written[10]), c.offBits);
    // After the file header the file is the block, byte for byte. The next check cuts at the
    // stored offset instead, so a wrong offset shows there even when the bytes themselves are
    // right.
    EXPECT_EQ(Bytes(written.begin() + kFileHeaderBytes, written.end()), block->bytes);
    EXPECT_EQ(Bytes(written.begin() + c.offBits, written.end()), f.pixels);

    // Read back, a 124-byte header stays 124 bytes. A 124-byte bitfields
    // block carries its masks after the header, where a reader of that
    // header does not look for them, so only its size is compared.
    const std::optional<DibBlock> back = LoadBmpFile(saved.string());
    ASSERT_TRUE(back);
    EXPECT_EQ(HeaderOf(*back).biSize, c.headerSize);
    if (c.compression != BI_BITFIELDS || c.headerSize != kV5HeaderBytes) {
      EXPECT_EQ(back->bytes, block->bytes);
    }
  }
}

TEST(BmpWriter, WritesNothingWithoutBlockOrFolder) {
  const TempDir dir;
  const std::optional<DibBlock> block = LoadBmpBytes(Rgb24File(2, 2));
  ASSERT_TRUE(block);
  // A null block has to be refused before the file is created, and a missing parent folder must
  // not be created on the way.
  EXPECT_EQ(SaveBmpFile((dir.path / "none.bmp").string(), nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "none.bmp"));
  EXPECT_EQ(SaveBmpFile((dir.path / "missing" / "out.bmp").string(), &*block), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "missing"));
}

TEST(BmpWriter, ReplacesAnExistingFile) {
  const TempDir dir;
  const std::filesystem::path path = dir.path / "out.bmp";
  // The old file is much longer than the new one, which takes 54 + 3 x 12 = 90 bytes, so an old
  // tail left in place would show.
  test::WriteFile(path, Bytes(5000, 0xAB));
  const Bytes file = Rgb24File(3, 3);
  const std::optional<DibBlock> block = LoadBmpBytes(file);
  ASSERT_TRUE(block);
  ASSERT_EQ(SaveBmpFile(path.string(), &*block), 1);
  EXPECT_EQ(ReadFile(path), file);
}

// What a folder holds: file names and their bytes.
std::map<std::string, Bytes> FolderContent(const std::filesystem::path& dir) {
  // Directory iteration has no fixed order. The map sorts by name, so two pictures of an unchanged
  // folder compare equal.
  std::map<std::string, Bytes> content;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    content[entry.path().filename().string()] = ReadFile(entry.path());
  return content;
}

TEST(BmpWriter, WriteFailingHalfwayLeavesTheOldFileAndNoTemporary) {
  const TempDir dir;
  const std::filesystem::path target = dir.path / "difference.bmp";
  test::WriteFile(target, PatternBytes(300));
  const std::map<std::string, Bytes> before = FolderContent(dir.path);
  const std::optional<DibBlock> block = LoadBmpBytes(test::Make24BitBmp(47, 33, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
  }));
  ASSERT_TRUE(block);
  // The block is 40 + 33 x 144 = 4792 bytes and the file 4806. The budgets stop the save at the
  // first byte, inside the file header, right after it, among the pixels, and 14 bytes before the
  // end.
  for (const std::int64_t budget : {std::int64_t{0}, std::int64_t{2}, std::int64_t{14}, std::int64_t{100},
                                    static_cast<std::int64_t>(block->bytes.size())}) {
    FailWritesAfter(budget);
    EXPECT_EQ(SaveBmpFile(target.string(), &*block), 0) << "writes fail after " << budget << " bytes";
    // The check above is an EXPECT, so this reset runs even when it fails and the fault does not
    // reach later saves.
    FailWritesAfter(-1);
    // Comparing the whole folder catches both a damaged target and a temporary file left behind.
    EXPECT_EQ(FolderContent(dir.path), before) << "writes fail after " << budget << " bytes";
  }
  // Written whole, the new file replaces the old one and nothing else is left.
  EXPECT_EQ(SaveBmpFile(target.string(), &*block), 1);
  EXPECT_EQ(FolderContent(dir.path).size(), 1u);
  EXPECT_EQ(ReadFile(target).size(), block->bytes.size() + kFileHeaderBytes);
}

#ifndef _WIN32
TEST(BmpWriter, ReadOnlyFolderKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  const TempDir dir;
  const std::filesystem::path folder = dir.path / "locked";
  std::filesystem::create_directory(folder);
  test::WriteFile(folder / "difference.bmp", PatternBytes(64));
  // Read and execute still let FolderContent list and open the entries, while creating, renaming
  // or deleting one is refused.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The file is read-only as well, so writing over it in place fails too.
  std::filesystem::permissions(folder / "difference.bmp", std::filesystem::perms::owner_read);
  const std::map<std::string, Bytes> before = FolderContent(folder);
  const std::optional<DibBlock> block = LoadBmpBytes(test::Make24BitBmp(3, 3, [](int, int) { return test::Rgb{}; }));
  ASSERT_TRUE(block);
  EXPECT_EQ(SaveBmpFile((folder / "difference.bmp").string(), &*block), 0);
  EXPECT_EQ(FolderContent(folder), before);
  // A folder without write permission cannot be emptied, so the permission is given back before
  // the temporary folder goes.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}
#endif

}  // namespace
}  // namespace malvedon
