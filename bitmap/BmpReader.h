// Reading BMP files (with or without the 14-byte file header) into DibBlocks.
#pragma once

#include <optional>
#include <string>

#include "bitmap/DibBlock.h"
#include "platform/files/FileIo.h"

namespace malvedon {

// Why a file could not be read.
enum class BmpLoadProblem {
  kNone,
  kCannotOpen,     // systemError tells why
  kReadError,      // a read failed with an error (systemError, when known)
  kHeaderCutShort, // the file ends within the bitmap header
  kHeaderSize,     // a header size the reader does not take (BmpReadOptions)
  kTooLarge,       // a size that cannot be represented
  kOverBlockLimit, // the pixel array needs a larger block (blockBytes) than one may be
  kOutOfMemory,    // memory ran out, or the gate found that it would
};

// What LoadBmpFile found, for reports: the header as the file gives it (as
// far as it was read) and, when the file was not read, why. Filling it costs
// nothing the load does not do anyway.
struct BmpLoadInfo {
  BmpLoadProblem problem = BmpLoadProblem::kNone;
  int systemError = 0;
  std::uint8_t leadingBytes[8] = {};  // the file's first bytes, to tell what it is
  std::uint64_t leadingCount = 0;
  bool hasSignature = false;  // the file starts with "BM"
  bool headerRead = false;    // the fields below hold the file's header
  std::uint32_t headerSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint64_t missingPixelBytes = 0;  // the pixel array ends early by this much (read as black)
  std::uint64_t blockBytes = 0;         // the block the pixel array is read into, once known
};

// Asked by a read once the header is known, before the block for the pixel
// array is allocated: false refuses the read as out of memory. The run's
// memory check stands here.
class PixelArrayGate {
 public:
  virtual bool AdmitPixelArray(const BITMAPINFOHEADER& header, std::uint64_t blockBytes) = 0;

 protected:
  ~PixelArrayGate() = default;
};

// Which headers the reader takes beyond the 12-, 40- and 124-byte ones.
struct BmpReadOptions {
  // The 108-byte header (BITMAPV4HEADER) and the 52- and 56-byte ones
  // (BITMAPV2INFOHEADER, BITMAPV3INFOHEADER), which are its first bytes:
  // read as the 124-byte header is read.
  bool readV4Headers = false;
};

// Reads the bitmap header and its colour masks and table from the file's
// current position. Accepts 12-byte core headers (widened to 40 bytes),
// 40-byte and 124-byte headers, and with `options` the 52-, 56- and 108-byte
// ones. A header past 40 bytes keeps its size, its bytes past the first 40
// are zero, and its masks, when the compression uses them, follow it as they
// follow a 40-byte header. Yields a block holding only header, masks and
// table, and leaves the file where the pixel array begins. None for any other
// header size, a header read shorter than 40 bytes, or a read that fails
// with an error.
// `info`, when given, is filled as far as the header was read.
std::optional<DibBlock> ParseBmpHeader(PlatformFile& file, BmpLoadInfo* info = nullptr,
                                       const BmpReadOptions& options = {});

// Reads a whole BMP file, keeping its depth and compression. The pixel array
// is zero where the file ends early. An uncompressed array is at least one
// full image of rows long; a declared length beyond the file's end is cut to
// the bytes the file holds, except that a run-length stream keeps zeros past
// the end as far as they can still draw (the rest of a command the end cuts,
// and the end-of-line pair after it), so that it decodes as its declared
// length would; the block's biSizeImage states the length kept.
// A top-down uncompressed image is turned bottom-up. None when the file
// cannot be opened, its header is not accepted, a read fails with an error
// (unlike a file that ends), or a size cannot be represented or allocated.
// `info`, when given, tells what was found and why the file was not read;
// `options`, which headers are read; `gate`, when given, is asked before the
// pixel array is allocated.
std::optional<DibBlock> LoadBmpFile(const std::string& name, BmpLoadInfo* info = nullptr,
                                    const BmpReadOptions& options = {}, PixelArrayGate* gate = nullptr);

// LoadBmpFile on a file that is already open, read from its current position
// (a file on disk or bytes in memory alike).
std::optional<DibBlock> ReadBmpFile(PlatformFile& file, BmpLoadInfo* info = nullptr,
                                    const BmpReadOptions& options = {}, PixelArrayGate* gate = nullptr);

}  // namespace malvedon
