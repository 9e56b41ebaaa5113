#include "bitmap/BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace malvedon {
namespace {

bool IsUncompressed(std::uint32_t compression) {
  return compression == BI_RGB || compression == BI_BITFIELDS;
}

// Widens `count` RGBTRIPLEs at the start of `table` to RGBQUADs in place,
// from the last entry down so that none is overwritten before it is moved.
void WidenCoreColorTable(std::uint8_t* table, std::uint32_t count) {
  for (std::uint32_t i = count; i-- > 0;) {
    const std::uint8_t blue = table[3 * i];
    const std::uint8_t green = table[3 * i + 1];
    const std::uint8_t red = table[3 * i + 2];
    table[4 * i] = blue;
    table[4 * i + 1] = green;
    table[4 * i + 2] = red;
    table[4 * i + 3] = 0;
  }
}

// Rewrites a core header, read through the 40-byte layout, as a 40-byte one.
BITMAPINFOHEADER WidenCoreHeader(const std::uint8_t* raw, std::uint16_t colorCount) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = GetU16(raw + 4);
  h.biHeight = GetU16(raw + 6);
  h.biPlanes = GetU16(raw + 8);
  h.biBitCount = GetU16(raw + 10);
  h.biCompression = BI_RGB;
  h.biClrUsed = colorCount;
  h.biClrImportant = colorCount;
  return h;
}

// Reverses the order of `rows` rows of `rowBytes` bytes each.
void ReverseRows(std::uint8_t* pixels, std::uint64_t rows, std::uint64_t rowBytes) {
  for (std::uint64_t top = 0, bottom = rows; top + 1 < bottom; ++top) {
    --bottom;
    std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes,
                     pixels + bottom * rowBytes);
  }
}

// Records `problem` when a report is wanted; yields none for the caller to
// return.
std::nullopt_t Refuse(BmpLoadInfo* info, BmpLoadProblem problem) {
  if (info) info->problem = problem;
  return std::nullopt;
}

}  // namespace

std::optional<DibBlock> ParseBmpHeader(PlatformFile& file, BmpLoadInfo* info) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  const std::int64_t start = FilePosition(file);
  if (start < 0) return Refuse(info, BmpLoadProblem::kReadError);

  // File header: bfType, then bfSize, bfReserved1, bfReserved2, bfOffBits.
  std::uint8_t signature[2] = {};
  std::uint8_t fileHeader[kFileHeaderBytes - 2] = {};
  const std::uint64_t signatureBytes = ReadFileBytes(file, signature, sizeof signature);
  const bool signed_ = signatureBytes == sizeof signature && GetU16(signature) == kBmpSignature;
  const std::uint64_t fileHeaderBytes = ReadFileBytes(file, fileHeader, sizeof fileHeader);
  const bool haveFileHeader = fileHeaderBytes == sizeof fileHeader;
  std::memcpy(info->leadingBytes, signature, sizeof signature);
  std::memcpy(info->leadingBytes + sizeof signature, fileHeader, sizeof info->leadingBytes - sizeof signature);
  info->leadingCount = std::min<std::uint64_t>(sizeof info->leadingBytes, signatureBytes + fileHeaderBytes);
  info->hasSignature = signed_;
  std::uint64_t offBits = 0;
  if (signed_) {
    if (haveFileHeader) offBits = GetU32(fileHeader + 8);
  } else if (!SeekFile(file, start, SeekFrom::kStart)) {
    // No signature: the file begins directly with the bitmap header.
    return Refuse(info, BmpLoadProblem::kReadError);
  }

  std::uint8_t raw[kInfoHeaderBytes] = {};
  const std::uint64_t headerBytes = ReadFileBytes(file, raw, sizeof raw);
  if (FileReadFailed(file)) return Refuse(info, BmpLoadProblem::kReadError);
  if (headerBytes >= 4) info->headerSize = GetU32(raw);
  if (headerBytes != sizeof raw) {
    const bool sizeKnown = headerBytes >= 4 && info->headerSize != kCoreHeaderBytes &&
                           info->headerSize != kInfoHeaderBytes && info->headerSize != kV5HeaderBytes;
    return Refuse(info, sizeKnown ? BmpLoadProblem::kHeaderSize : BmpLoadProblem::kHeaderCutShort);
  }
  BITMAPINFOHEADER h = ReadInfoHeader(raw);
  const std::uint16_t colorCount = DibColorCount(h);
  const bool core = h.biSize == kCoreHeaderBytes;
  std::uint8_t v5Rest[kV5HeaderBytes - kInfoHeaderBytes] = {};

  switch (h.biSize) {
    case kCoreHeaderBytes:
      h = WidenCoreHeader(raw, colorCount);
      if (!SeekFile(file, -static_cast<std::int64_t>(kInfoHeaderBytes - kCoreHeaderBytes),
                    SeekFrom::kCurrent))
        return std::nullopt;
      break;
    case kInfoHeaderBytes:
      break;
    case kV5HeaderBytes:
      // The rest of the header; a file that ends inside it leaves zeros.
      ReadFileBytes(file, v5Rest, sizeof v5Rest);
      break;
    default:
      return Refuse(info, BmpLoadProblem::kHeaderSize);
  }
  info->headerRead = true;
  info->width = h.biWidth;
  info->height = h.biHeight;
  info->bitCount = h.biBitCount;
  info->compression = h.biCompression;

  if (h.biSizeImage == 0) {
    const std::int64_t bytes = DibStoredImageBytes(h);
    if (bytes > 0 && bytes <= UINT32_MAX) h.biSizeImage = static_cast<std::uint32_t>(bytes);
  }
  if (h.biClrUsed == 0) h.biClrUsed = DibColorCount(h);

  std::optional<DibBlock> block = NewDibBlock(h.biSize + DibColorTableBytes(h));
  if (!block) return Refuse(info, BmpLoadProblem::kOutOfMemory);
  std::uint8_t* bytes = block->bytes.data();
  WriteInfoHeader(bytes, h);

  std::uint64_t at = h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    // A version-5 header holds its masks in its own fields, and writers put
    // nothing after it; a 40-byte header is followed by the three masks.
    if (h.biSize == kV5HeaderBytes) {
      std::memcpy(bytes + at, v5Rest + (kV5RedMaskOffset - kInfoHeaderBytes), kMaskBytes);
    } else {
      ReadFileBytes(file, bytes + at, kMaskBytes);
    }
    at += kMaskBytes;
  }
  if (colorCount != 0) {
    if (core) {
      ReadFileBytes(file, bytes + at, 3u * colorCount);
      WidenCoreColorTable(bytes + at, colorCount);
    } else {
      ReadFileBytes(file, bytes + at, 4u * colorCount);
    }
  }

  if (offBits != 0 && !SeekFile(file, start + static_cast<std::int64_t>(offBits), SeekFrom::kStart))
    return Refuse(info, BmpLoadProblem::kTooLarge);
  if (FileReadFailed(file)) return Refuse(info, BmpLoadProblem::kReadError);
  return block;
}

std::optional<DibBlock> LoadBmpFile(const std::string& name, BmpLoadInfo* info) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  *info = BmpLoadInfo();
  PlatformFile file;
  if (!OpenFileForReading(name, file)) {
    info->systemError = errno;
    return Refuse(info, BmpLoadProblem::kCannotOpen);
  }
  return ReadBmpFile(file, info);
}

std::optional<DibBlock> ReadBmpFile(PlatformFile& file, BmpLoadInfo* info) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  std::optional<DibBlock> block = ParseBmpHeader(file, info);
  if (!block) {
    if (info->problem == BmpLoadProblem::kReadError) info->systemError = errno;
    return std::nullopt;
  }

  BITMAPINFOHEADER h = ReadInfoHeader(block->bytes.data());
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::int64_t rowBytes = DibRowBytes(h.biBitCount, h.biWidth);
  std::int64_t declared = h.biSizeImage;
  if (declared == 0) {
    declared = DibStoredImageBytes(h);
    if (declared < 0) return Refuse(info, BmpLoadProblem::kTooLarge);
  }

  const std::int64_t position = FilePosition(file);
  const std::int64_t length = FileLength(file);
  if (position < 0 || length < 0) return Refuse(info, BmpLoadProblem::kReadError);
  const std::int64_t available = std::max<std::int64_t>(0, length - position);

  // A declared length past the end of the file is cut to what the file holds
  // (the rest would be zeros); an uncompressed array always covers the rows
  // that width and height declare.
  std::int64_t pixelBytes = std::min(declared, available);
  const bool uncompressed = IsUncompressed(h.biCompression);
  const std::int64_t imageBytes = std::max<std::int64_t>(0, DibStoredImageBytes(h));
  if (uncompressed) pixelBytes = std::max(pixelBytes, imageBytes);
  if (pixelBytes > static_cast<std::int64_t>(UINT32_MAX)) return Refuse(info, BmpLoadProblem::kTooLarge);
  info->missingPixelBytes =
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, (uncompressed ? pixelBytes : declared) - available));

  const std::uint64_t pixelOffset = DibPixelOffset(h);
  if (!ResizeZeroedBlock(block->bytes, pixelOffset + static_cast<std::uint64_t>(pixelBytes)))
    return Refuse(info, BmpLoadProblem::kOutOfMemory);
  std::uint8_t* pixels = block->bytes.data() + pixelOffset;
  ReadFileBytes(file, pixels, static_cast<std::uint64_t>(pixelBytes));
  // A file that ends early leaves black pixels; one that cannot be read is
  // unreadable, not a darker image.
  if (FileReadFailed(file)) {
    info->systemError = errno;
    return Refuse(info, BmpLoadProblem::kReadError);
  }

  h.biSizeImage = static_cast<std::uint32_t>(pixelBytes);
  if (uncompressed && h.biHeight < 0) {
    // Top-down rows are stored bottom row first from here on.
    if (h.biHeight == INT32_MIN) return Refuse(info, BmpLoadProblem::kTooLarge);
    if (rowBytes > 0) ReverseRows(pixels, static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(rowBytes));
    h.biHeight = -h.biHeight;
  }
  WriteInfoHeader(block->bytes.data(), h);
  return block;
}

}  // namespace malvedon
