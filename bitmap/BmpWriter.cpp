/*
 * Both savers go through one helper, which builds the 14-byte file header from the block's own
 * header and hands it, with the block's bytes, to WriteWholeFile. The block is neither copied nor
 * changed here. The savers differ only in whether a `make` callback goes along to finish the bytes
 * during the write.
 */
#include "bitmap/BmpWriter.h"

#include "platform/files/WholeFileWrite.h"

namespace malvedon {
namespace {

// The block with its file header before it, written whole (`make` null) or
// as its bytes are made.
int SaveWithFileHeader(const std::string& name, const DibBlock* block,
                       std::uint64_t (*make)(void* context, std::uint64_t wanted), void* context,
                       std::string* reason) {
  if (block == nullptr || block->bytes.size() < kInfoHeaderBytes) {
    if (reason) *reason = "no image to write";
    return 0;
  }
  const BITMAPINFOHEADER h = ReadInfoHeader(block->bytes.data());
  std::uint8_t fileHeader[kFileHeaderBytes] = {};
  PutU16(fileHeader + kBfTypeOffset, kBmpSignature);
  PutU32(fileHeader + kBfSizeOffset, static_cast<std::uint32_t>(block->bytes.size() + kFileHeaderBytes));
  // Counted from the file's start, not the block's: a 40-byte header with 256 table entries and no
  // masks gives 40 + 1024 + 14 = 1078.
  PutU32(fileHeader + kBfOffBitsOffset, static_cast<std::uint32_t>(DibPixelOffset(h) + kFileHeaderBytes));
  const ByteSpan blockBytes{block->bytes.data(), block->bytes.size()};
  const ByteSpan parts[] = {{fileHeader, sizeof fileHeader}, blockBytes};
  std::string why;
  // With `make`, only the file header is passed as ready bytes.
  const bool written = make == nullptr ? WriteWholeFile(name, parts, why)
                                       : WriteWholeFile(name, std::span(parts, 1), MadePart{blockBytes, make, context}, why);
  if (written) return 1;
  if (reason) *reason = why;
  return 0;
}

}  // namespace

int SaveBmpFile(const std::string& name, const DibBlock* block, std::string* reason) {
  return SaveWithFileHeader(name, block, nullptr, nullptr, reason);
}

int SaveBmpFileAsMade(const std::string& name, const DibBlock* block,
                      std::uint64_t (*make)(void* context, std::uint64_t wanted), void* context,
                      std::string* reason) {
  return SaveWithFileHeader(name, block, make, context, reason);
}

}  // namespace malvedon
