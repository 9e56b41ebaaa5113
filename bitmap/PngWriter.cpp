#include "bitmap/PngWriter.h"

#include <zlib.h>

#include <new>
#include <vector>

#include "bitmap/Status.h"
#include "platform/format/SizeArithmetic.h"
#include "platform/files/WholeFileWrite.h"

namespace malvedon {
namespace {

void PutU32BigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

// Appends a chunk: length, type, data and the CRC of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::uint32_t size) {
  PutU32BigEndian(out, size);
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size != 0) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + typeAt, static_cast<uInt>(4 + size));
  PutU32BigEndian(out, static_cast<std::uint32_t>(crc));
}

// Compressed data goes into IDAT chunks of at most this much each.
constexpr std::uint64_t kIdatBytes = std::uint64_t{1} << 20;

// The longest the compressed rows of an image can be, by zlib's bound for
// its default settings (a little more than the rows themselves, which go
// into stored blocks when they do not shrink), with room to spare.
std::uint64_t DeflatedBound(std::uint64_t raw) {
  return SaturatingAdd(raw, (raw >> 12) + (raw >> 14) + (raw >> 25) + 64);
}

// The whole file for `width` x `height` pixels at its longest: signature,
// IHDR, the IDAT chunks, an empty one at the end at most, and IEND.
std::uint64_t PngFileBound(std::uint64_t width, std::uint64_t height) {
  const std::uint64_t deflated = DeflatedBound(SaturatingMultiply(height, SaturatingAdd(1, SaturatingMultiply(3, width))));
  const std::uint64_t chunks = deflated / kIdatBytes + 2;
  return SaturatingAdd(8 + 25 + 12, SaturatingAdd(deflated, SaturatingMultiply(12, chunks)));
}

}  // namespace

std::uint64_t PngBufferBytes(const DibBlock& image) {
  Pixels24 p;
  if (Locate24BitPixels(image, p) != kStatusOk || !p.rowsFit || p.width > INT32_MAX || p.height > INT32_MAX) return 0;
  return PngFileBound(static_cast<std::uint64_t>(p.width), static_cast<std::uint64_t>(p.height));
}

std::optional<std::vector<std::uint8_t>> EncodePng(const DibBlock& image) {
  Pixels24 p;
  if (Locate24BitPixels(image, p) != kStatusOk || !p.rowsFit) return std::nullopt;
  if (p.width > INT32_MAX || p.height > INT32_MAX) return std::nullopt;
  const auto width = static_cast<std::size_t>(p.width);
  const std::uint64_t bound = PngFileBound(width, static_cast<std::uint64_t>(p.height));
  if (bound > SIZE_MAX) return std::nullopt;
  try {
    // The file is built in one buffer taken at once for its longest, and the
    // compressed rows go into it a chunk at a time: it never moves, and
    // nothing else holds all of them.
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(bound));
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    PutU32BigEndian(header, static_cast<std::uint32_t>(p.width));
    PutU32BigEndian(header, static_cast<std::uint32_t>(p.height));
    const std::uint8_t rest[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, adaptive filters, no interlace
    header.insert(header.end(), rest, rest + 5);
    AppendChunk(out, "IHDR", header.data(), static_cast<std::uint32_t>(header.size()));

    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> line(1 + 3 * width);
    // The IDAT chunk being filled; a full one goes into the file at once.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kIdatBytes));
    std::size_t filled = 0;
    bool chunked = false;
    const std::uint8_t* rows = image.bytes.data() + p.offset;
    bool ok = true;
    for (std::int64_t y = 0; y <= p.height && ok; ++y) {
      const bool last = y == p.height;
      if (!last) {
        // Rows top first, each with filter type 0, channels red, green, blue.
        const std::uint8_t* from = rows + static_cast<std::uint64_t>(p.height - 1 - y) * p.stride;
        line[0] = 0;
        for (std::size_t x = 0; x < width; ++x) {
          line[1 + 3 * x] = from[3 * x + 2];
          line[2 + 3 * x] = from[3 * x + 1];
          line[3 + 3 * x] = from[3 * x];
        }
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
      }
      int result = Z_OK;
      bool full = false;
      do {
        z.next_out = chunk.data() + filled;
        z.avail_out = static_cast<uInt>(chunk.size() - filled);
        result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) {
          ok = false;
          break;
        }
        filled = chunk.size() - z.avail_out;
        full = filled == chunk.size();
        if (full) {
          AppendChunk(out, "IDAT", chunk.data(), static_cast<std::uint32_t>(filled));
          filled = 0;
          chunked = true;
        }
      } while (last ? result != Z_STREAM_END : full);
    }
    deflateEnd(&z);
    if (!ok) return std::nullopt;
    if (filled != 0 || !chunked) AppendChunk(out, "IDAT", chunk.data(), static_cast<std::uint32_t>(filled));
    AppendChunk(out, "IEND", nullptr, 0);
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

int SavePngFile(const std::string& name, const DibBlock& image, std::string* reason, WriteOutcome* outcome) {
  const std::optional<std::vector<std::uint8_t>> png = EncodePng(image);
  if (!png) {
    if (reason) *reason = "not enough memory to encode the image";
    if (outcome) *outcome = WriteOutcome::kUntouched;
    return 0;
  }
  const ByteSpan parts[] = {{png->data(), png->size()}};
  std::string why;
  const WriteOutcome result = WriteWholeFile(name, parts, why);
  if (outcome) *outcome = result;
  if (result == WriteOutcome::kWritten) return 1;
  if (reason) *reason = why;
  return 0;
}

}  // namespace malvedon
