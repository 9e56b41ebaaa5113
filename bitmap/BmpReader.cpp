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

// The bytes of the longest header read past its first 40.
using HeaderRest = std::uint8_t[kV5HeaderBytes - kInfoHeaderBytes];

// Whether every header the reader may take fits 40 bytes and a HeaderRest.
constexpr bool RestHoldsEveryHeaderRead() {
  for (const HeaderKind& k : kHeaderKinds) {
    if ((k.read || k.onRequest) && k.bytes > kInfoHeaderBytes + sizeof(HeaderRest)) return false;
  }
  return true;
}
static_assert(RestHoldsEveryHeaderRead());

// Reads the bitmap header into `h` as a 40-byte one: a core header is
// widened (and the position put back to just after it), the rest of a longer
// header goes to `rest`. Then biSizeImage and biClrUsed are filled in when
// 0. False when the header is short, of a size `options` does not take, or
// cannot be read; `core` tells whether the file held a core header, and
// `colorCount` the table entries the file holds.
bool ReadBitmapHeader(PlatformFile& file, BmpLoadInfo& info, const BmpReadOptions& options, BITMAPINFOHEADER& h,
                      bool& core, std::uint16_t& colorCount, HeaderRest& rest) {
  std::uint8_t raw[kInfoHeaderBytes] = {};
  const std::uint64_t headerBytes = ReadFileBytes(file, raw, sizeof raw);
  if (FileReadFailed(file)) {
    Refuse(&info, BmpLoadProblem::kReadError);
    return false;
  }
  if (headerBytes >= 4) info.headerSize = GetU32(raw + kBiSizeOffset);
  if (headerBytes != sizeof raw) {
    const bool sizeKnown = headerBytes >= 4 && !HeaderRead(info.headerSize, options.readV4Headers);
    Refuse(&info, sizeKnown ? BmpLoadProblem::kHeaderSize : BmpLoadProblem::kHeaderCutShort);
    return false;
  }
  h = ReadInfoHeader(raw);
  if (!HeaderRead(h.biSize, options.readV4Headers)) {
    Refuse(&info, BmpLoadProblem::kHeaderSize);
    return false;
  }
  colorCount = DibColorCount(h);
  core = h.biSize == kCoreHeaderBytes;
  if (core) {
    h = WidenCoreHeader(raw, colorCount);
    if (!SeekFile(file, -static_cast<std::int64_t>(kInfoHeaderBytes - kCoreHeaderBytes), SeekFrom::kCurrent))
      return false;
  } else if (h.biSize > kInfoHeaderBytes) {
    // The rest of a later version's header, its masks first; a file that
    // ends inside it leaves zeros.
    ReadFileBytes(file, rest, h.biSize - kInfoHeaderBytes);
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
// header. A header past 40 bytes holds its masks in its own fields (the
// drawing services take them from there too), and writers put nothing after
// it; a 40-byte header is followed by the three masks. A core header's
// RGBTRIPLEs are widened to RGBQUADs.
void ReadMasksAndTable(PlatformFile& file, const BITMAPINFOHEADER& h, bool core, std::uint16_t colorCount,
                       const HeaderRest& rest, std::uint8_t* block) {
  std::uint64_t at = h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biSize > kInfoHeaderBytes) {
      std::memcpy(block + at, rest + (kV5RedMaskOffset - kInfoHeaderBytes), kMaskBytes);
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

// How much of a pixel array a block holds, and how many of its bytes the
// file lacks, when `available` bytes of the `declared` ones can be read.
struct PixelLayout {
  std::int64_t pixelBytes = 0;
  std::uint64_t missingBytes = 0;
};

// A declared length past the end of the file is cut to what the file holds
// (the rest would be zeros); an uncompressed array always covers the rows
// that width and height declare (`imageBytes`). A run-length stream is
// decoded to its declared length with zeros past the file's end; of those
// zeros only as many are kept as can still draw: the rest of a command the
// file cuts, then one end-of-line pair, which closes the row's open segment.
// The zero pairs after it are ends of lines that draw nothing.
PixelLayout LayOutPixels(std::int64_t declared, std::int64_t available, std::int64_t imageBytes, bool uncompressed) {
  PixelLayout layout;
  layout.pixelBytes = std::min(declared, available);
  if (!uncompressed && declared > available)
    layout.pixelBytes = available + std::min<std::int64_t>(declared - available, kLongestRunLengthCommand + 2);
  if (uncompressed) layout.pixelBytes = std::max(layout.pixelBytes, imageBytes);
  layout.missingBytes =
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, (uncompressed ? layout.pixelBytes : declared) - available));
  return layout;
}

}  // namespace

std::optional<DibBlock> ParseBmpHeader(PlatformFile& file, BmpLoadInfo* info, const BmpReadOptions& options) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  const std::int64_t start = FilePosition(file);
  if (start < 0) return Refuse(info, BmpLoadProblem::kReadError);
  std::uint64_t offBits = 0;
  if (!ReadFileHeader(file, start, *info, offBits)) return Refuse(info, BmpLoadProblem::kReadError);

  BITMAPINFOHEADER h;
  bool core = false;
  std::uint16_t colorCount = 0;
  HeaderRest rest = {};
  if (!ReadBitmapHeader(file, *info, options, h, core, colorCount, rest)) return std::nullopt;

  std::optional<DibBlock> block = NewDibBlock(h.biSize + DibColorTableBytes(h));
  if (!block) return Refuse(info, BmpLoadProblem::kOutOfMemory);
  WriteInfoHeader(block->bytes.data(), h);
  ReadMasksAndTable(file, h, core, colorCount, rest, block->bytes.data());

  if (offBits != 0 && !SeekFile(file, start + static_cast<std::int64_t>(offBits), SeekFrom::kStart))
    return Refuse(info, BmpLoadProblem::kTooLarge);
  if (FileReadFailed(file)) return Refuse(info, BmpLoadProblem::kReadError);
  return block;
}

std::optional<DibBlock> LoadBmpFile(const std::string& name, BmpLoadInfo* info, const BmpReadOptions& options,
                                    PixelArrayGate* gate) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  *info = BmpLoadInfo();
  PlatformFile file;
  if (!OpenFileForReading(name, file)) {
    info->systemError = errno;
    return Refuse(info, BmpLoadProblem::kCannotOpen);
  }
  return ReadBmpFile(file, info, options, gate);
}

std::optional<DibBlock> ReadBmpFile(PlatformFile& file, BmpLoadInfo* info, const BmpReadOptions& options,
                                    PixelArrayGate* gate) {
  BmpLoadInfo ignored;
  if (info == nullptr) info = &ignored;
  std::optional<DibBlock> block = ParseBmpHeader(file, info, options);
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

  const bool uncompressed = IsUncompressed(h.biCompression);
  const std::int64_t imageBytes = std::max<std::int64_t>(0, DibStoredImageBytes(h));
  PixelLayout layout = LayOutPixels(declared, available, imageBytes, uncompressed);
  if (layout.pixelBytes > static_cast<std::int64_t>(UINT32_MAX)) return Refuse(info, BmpLoadProblem::kTooLarge);

  const std::uint64_t pixelOffset = DibPixelOffset(h);
  info->blockBytes = pixelOffset + static_cast<std::uint64_t>(layout.pixelBytes);
  if (gate && info->blockBytes <= MaxBlockBytes() && !gate->AdmitPixelArray(h, info->blockBytes))
    return Refuse(info, BmpLoadProblem::kOutOfMemory);
  // The pixel bytes are read straight in; what the file does not hold is
  // cleared after the read, so the block is not cleared first.
  if (!ResizeBlockForOverwrite(block->bytes, info->blockBytes))
    return Refuse(info, info->blockBytes > MaxBlockBytes() ? BmpLoadProblem::kOverBlockLimit
                                                           : BmpLoadProblem::kOutOfMemory);
  const std::uint64_t wanted = static_cast<std::uint64_t>(std::min(layout.pixelBytes, available));
  const std::uint64_t read = ReadFileBytes(file, block->bytes.data() + pixelOffset, wanted);
  // A file that ends early leaves black pixels; one that cannot be read is
  // unreadable, not a darker image.
  if (FileReadFailed(file)) {
    info->systemError = errno;
    return Refuse(info, BmpLoadProblem::kReadError);
  }
  // The bytes actually read decide: a file that shrank while it was read is
  // read as the file cut where the read ended.
  if (read < wanted) {
    layout = LayOutPixels(declared, static_cast<std::int64_t>(read), imageBytes, uncompressed);
    block->bytes.resize(pixelOffset + static_cast<std::uint64_t>(layout.pixelBytes));
  }
  const std::int64_t pixelBytes = layout.pixelBytes;
  info->missingPixelBytes = layout.missingBytes;
  std::uint8_t* pixels = block->bytes.data() + pixelOffset;
  std::memset(pixels + read, 0, static_cast<std::size_t>(static_cast<std::uint64_t>(pixelBytes) - read));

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
