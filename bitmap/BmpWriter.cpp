#include "bitmap/BmpWriter.h"

#include "platform/FileIo.h"

namespace malvedon {

int SaveBmpFile(const std::string& name, const DibBlock* block) {
  if (block == nullptr || block->bytes.size() < kInfoHeaderBytes) return 0;
  PlatformFile file;
  if (!CreateFileForWriting(name, file)) return 0;

  const BITMAPINFOHEADER h = ReadInfoHeader(block->bytes.data());
  std::uint8_t fileHeader[kFileHeaderBytes] = {};
  PutU16(fileHeader + 0, kBmpSignature);
  PutU32(fileHeader + 2, static_cast<std::uint32_t>(block->bytes.size() + kFileHeaderBytes));
  PutU32(fileHeader + 10,
         static_cast<std::uint32_t>(DibColorTableBytes(h) + h.biSize + kFileHeaderBytes));
  WriteFileBytes(file, fileHeader, sizeof fileHeader);
  WriteFileBytes(file, block->bytes.data(), block->bytes.size());
  CloseFile(file);
  return 1;
}

}  // namespace malvedon
