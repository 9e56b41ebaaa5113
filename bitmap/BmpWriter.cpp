#include "bitmap/BmpWriter.h"

#include <random>

#include "platform/FileIo.h"

namespace malvedon {
namespace {

// Writes the file header and the block; false when any write fails.
bool WriteBmp(PlatformFile& file, const DibBlock& block) {
  const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
  std::uint8_t fileHeader[kFileHeaderBytes] = {};
  PutU16(fileHeader + 0, kBmpSignature);
  PutU32(fileHeader + 2, static_cast<std::uint32_t>(block.bytes.size() + kFileHeaderBytes));
  PutU32(fileHeader + 10,
         static_cast<std::uint32_t>(DibColorTableBytes(h) + h.biSize + kFileHeaderBytes));
  const bool headerWritten = WriteFileBytes(file, fileHeader, sizeof fileHeader);
  const bool blockWritten = headerWritten && WriteFileBytes(file, block.bytes.data(), block.bytes.size());
  return CloseFile(file) && blockWritten;
}

// Creates a new temporary file beside `name`; its name goes to `tempName`.
bool CreateTempBeside(const std::string& name, PlatformFile& file, std::string& tempName) {
  std::random_device seed;
  for (int attempt = 0; attempt < 8; ++attempt) {
    tempName = name + ".tmp" + std::to_string(seed() % 1000000);
    if (CreateNewFileForWriting(tempName, file)) return true;
  }
  return false;
}

}  // namespace

int SaveBmpFile(const std::string& name, const DibBlock* block) {
  if (block == nullptr || block->bytes.size() < kInfoHeaderBytes) return 0;

  // The file is written beside its target and moved over it only once it is
  // complete, so that a failed write leaves what was there before.
  PlatformFile file;
  std::string tempName;
  if (CreateTempBeside(name, file, tempName)) {
    if (WriteBmp(file, *block) && ReplaceFileWith(tempName, name)) return 1;
    DeleteFileNamed(tempName);
    return 0;
  }
  // No temporary file can be made there: write in place.
  if (!CreateFileForWriting(name, file)) return 0;
  return WriteBmp(file, *block) ? 1 : 0;
}

}  // namespace malvedon
