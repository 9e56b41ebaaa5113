#include "bitmap/BmpWriter.h"

namespace malvedon {

int SaveBmpFile(const std::string& name, const DibBlock* block, std::string* reason, WriteOutcome* outcome) {
  if (block == nullptr || block->bytes.size() < kInfoHeaderBytes) {
    if (reason) *reason = "no image to write";
    if (outcome) *outcome = WriteOutcome::kUntouched;
    return 0;
  }
  const BITMAPINFOHEADER h = ReadInfoHeader(block->bytes.data());
  std::uint8_t fileHeader[kFileHeaderBytes] = {};
  PutU16(fileHeader + kBfTypeOffset, kBmpSignature);
  PutU32(fileHeader + kBfSizeOffset, static_cast<std::uint32_t>(block->bytes.size() + kFileHeaderBytes));
  PutU32(fileHeader + kBfOffBitsOffset, static_cast<std::uint32_t>(DibPixelOffset(h) + kFileHeaderBytes));
  const ByteSpan parts[] = {{fileHeader, sizeof fileHeader},
                            {block->bytes.data(), block->bytes.size()}};
  std::string why;
  const WriteOutcome result = WriteWholeFile(name, parts, why);
  if (outcome) *outcome = result;
  if (result == WriteOutcome::kWritten) return 1;
  if (reason) *reason = why;
  return 0;
}

}  // namespace malvedon
