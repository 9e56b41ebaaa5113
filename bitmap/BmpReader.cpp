#include "bitmap/BmpReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/format/AcceptedFormats.h"

namespace malvedon {
namespace {

bool IsUncompressed(std::uint32_t compression) {
  return compression == BI_RGB || compression == BI_BITFIELDS;
}

// Bytes of the longest run-length command: the escape pair, an absolute run
// of 255 bytes and its pad byte.
constexpr std::int64_t kLongestRunLengthCommand = 2 + 255 + 1;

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
  h.biWidth = GetU16(raw + kBcWidthOffset);
  h.biHeight = GetU16(raw + kBcHeightOffset);
  h.biPlanes = GetU16(raw + kBcPlanesOffset);
  h.biBitCount = GetU16(raw + kBcBitCountOffset);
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


// Reads the 14-byte file header, in two reads (bfType, then the rest), and
// notes the file's first bytes. Without the signature the file is taken to
// begin with the bitmap header: the position goes back to `start` and
// bfOffBits counts as 0. False when the position cannot be put back.
bool ReadFileHeader(PlatformFile& file, std::int64_t start, BmpLoadInfo& info, std::uint64_t& offBits) {
  std::uint8_t fileHeader[kFileHeaderBytes] = {};
  const std::uint64_t signatureBytes = ReadFileBytes(file, fileHeader, 2);
  const bool hasSignature = signatureBytes == 2 && GetU16(fileHeader + kBfTypeOffset) == kBmpSignature;
  const std::uint64_t restBytes = ReadFileBytes(file, fileHeader + 2, kFileHeaderBytes - 2);
  std::memcpy(info.leadingBytes, fileHeader, sizeof info.leadingBytes);
  info.leadingCount = std::min<std::uint64_t>(sizeof info.leadingBytes, signatureBytes + restBytes);
  info.hasSignature = hasSignature;
  offBits = 0;
  if (hasSignature) {
    if (restBytes == kFileHeaderBytes - 2) offBits = GetU32(fileHeader + kBfOffBitsOffset);
    return true;
  }
  return SeekFile(file, start, SeekFrom::kStart);
}

// Reads the bitmap header into `h` as a 40-byte one: a core header is
// widened (and the position put back to just after it), the rest of a
// version-5 header goes to `v5Rest`. Then biSizeImage and biClrUsed are
// filled in when 0. False when the header is short, of another size, or
// cannot be read; `core` tells whether the file held a core header, and
// `colorCount` the table entries the file holds.
bool ReadBitmapHeader(PlatformFile& file, BmpLoadInfo& info, BITMAPINFOHEADER& h, bool& core,
                      std::uint16_t& colorCount, std::uint8_t (&v5Rest)[kV5HeaderBytes - kInfoHeaderBytes]) {
  std::uint8_t raw[kInfoHeaderBytes] = {};
  const std::uint64_t headerBytes = ReadFileBytes(file, raw, sizeof raw);
  if (FileReadFailed(file)) {
    Refuse(&info, BmpLoadProblem::kReadError);
    return false;
  }
  if (headerBytes >= 4) info.headerSize = GetU32(raw + kBiSizeOffset);
  if (headerBytes != sizeof raw) {
    const bool sizeKnown = headerBytes >= 4 && !HeaderRead(info.headerSize);
    Refuse(&info, sizeKnown ? BmpLoadProblem::kHeaderSize : BmpLoadProblem::kHeaderCutShort);
    return false;
  }
  h = ReadInfoHeader(raw);
  colorCount = DibColorCount(h);
  core = h.biSize == kCoreHeaderBytes;
  switch (h.biSize) {
    case kCoreHeaderBytes:
      h = WidenCoreHeader(raw, colorCount);
      if (!SeekFile(file, -static_cast<std::int64_t>(kInfoHeaderBytes - kCoreHeaderBytes), SeekFrom::kCurrent))
        return false;
      break;
    case kInfoHeaderBytes:
      break;
    case kV5HeaderBytes:
      // The rest of the header; a file that ends inside it leaves zeros.
      ReadFileBytes(file, v5Rest, sizeof v5Rest);
      break;
    default:
      Refuse(&info, BmpLoadProblem::kHeaderSize);
      return false;
  }
  info.headerRead = true;
  info.width = h.biWidth;
  info.height = h.biHeight;
  info.bitCount = h.biBitCount;
  info.compression = h.biCompression;
  h = CompleteDibHeader(h);
  return true;
}

// Reads the colour masks and the colour table into the block after its
// header. A version-5 header holds its masks in its own fields, and writers
// put nothing after it; a 40-byte header is followed by the three masks. A
// core header's RGBTRIPLEs are widened to RGBQUADs.
void ReadMasksAndTable(PlatformFile& file, const BITMAPINFOHEADER& h, bool core, std::uint16_t colorCount,
                       const std::uint8_t* v5Rest, std::uint8_t* block) {
  std::uint64_t at = h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biSize == kV5HeaderBytes) {
      std::memcpy(block + at, v5Rest + (kV5RedMaskOffset - kInfoHeaderBytes), kMaskBytes);
    } else {
      ReadFileBytes(file, block + at, kMaskBytes);
    }
    at += kMaskBytes;
  }
  if (colorCount == 0) return;
  if (core) {
    ReadFileBytes(file, block + at, 3u * colorCount);
    WidenCoreColorTable(block + at, colorCount);
  } else {
    ReadFileBytes(file, block + at, 4u * colorCount);
  }
}

}  // namespace

std::optional<DibBlock> ParseBmpHeader(PlatformFile& file, BmpLoadInfo* info) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  const std::int64_t start = FilePosition(file);
  if (start < 0) return Refuse(info, BmpLoadProblem::kReadError);
  std::uint64_t offBits = 0;
  if (!ReadFileHeader(file, start, *info, offBits)) return Refuse(info, BmpLoadProblem::kReadError);

  BITMAPINFOHEADER h;
  bool core = false;
  std::uint16_t colorCount = 0;
  std::uint8_t v5Rest[kV5HeaderBytes - kInfoHeaderBytes] = {};
  if (!ReadBitmapHeader(file, *info, h, core, colorCount, v5Rest)) return std::nullopt;

  std::optional<DibBlock> block = NewDibBlock(h.biSize + DibColorTableBytes(h));
  if (!block) return Refuse(info, BmpLoadProblem::kOutOfMemory);
  WriteInfoHeader(block->bytes.data(), h);
  ReadMasksAndTable(file, h, core, colorCount, v5Rest, block->bytes.data());

  if (offBits != 0 && !SeekFile(file, start + static_cast<std::int64_t>(offBits), SeekFrom::kStart))
    return Refuse(info, BmpLoadProblem::kTooLarge);
  if (FileReadFailed(file)) return Refuse(info, BmpLoadProblem::kReadError);
  return block;
}

std::optional<DibBlock> LoadBmpFile(const std::string& name, BmpLoadInfo* info, PixelArrayGate* gate) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  *info = BmpLoadInfo();
  PlatformFile file;
  if (!OpenFileForReading(name, file)) {
    info->systemError = errno;
    return Refuse(info, BmpLoadProblem::kCannotOpen);
  }
  return ReadBmpFile(file, info, gate);
}

std::optional<DibBlock> ReadBmpFile(PlatformFile& file, BmpLoadInfo* info, PixelArrayGate* gate) {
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
  // that width and height declare. A run-length stream is decoded to its
  // declared length with zeros past the file's end; of those zeros only as
  // many are kept as can still draw: the rest of a command the file cuts,
  // then one end-of-line pair, which closes the row's open segment. The
  // zero pairs after it are ends of lines that draw nothing.
  const bool uncompressed = IsUncompressed(h.biCompression);
  std::int64_t pixelBytes = std::min(declared, available);
  if (!uncompressed && declared > available)
    pixelBytes = available + std::min<std::int64_t>(declared - available, kLongestRunLengthCommand + 2);
  const std::int64_t imageBytes = std::max<std::int64_t>(0, DibStoredImageBytes(h));
  if (uncompressed) pixelBytes = std::max(pixelBytes, imageBytes);
  if (pixelBytes > static_cast<std::int64_t>(UINT32_MAX)) return Refuse(info, BmpLoadProblem::kTooLarge);
  info->missingPixelBytes =
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, (uncompressed ? pixelBytes : declared) - available));

  const std::uint64_t pixelOffset = DibPixelOffset(h);
  info->blockBytes = pixelOffset + static_cast<std::uint64_t>(pixelBytes);
  if (gate && info->blockBytes <= MaxBlockBytes() && !gate->AdmitPixelArray(h, info->blockBytes))
    return Refuse(info, BmpLoadProblem::kOutOfMemory);
  // The pixel bytes are read straight in; what the file does not hold is
  // cleared after the read, so the block is not cleared first.
  if (!ResizeBlockForOverwrite(block->bytes, info->blockBytes))
    return Refuse(info, info->blockBytes > MaxBlockBytes() ? BmpLoadProblem::kOverBlockLimit
                                                           : BmpLoadProblem::kOutOfMemory);
  std::uint8_t* pixels = block->bytes.data() + pixelOffset;
  const std::uint64_t read = ReadFileBytes(file, pixels, static_cast<std::uint64_t>(pixelBytes));
  std::memset(pixels + read, 0, static_cast<std::size_t>(static_cast<std::uint64_t>(pixelBytes) - read));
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
