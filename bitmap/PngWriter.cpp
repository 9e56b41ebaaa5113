#include "bitmap/PngWriter.h"

#include <zlib.h>

#include <new>
#include <vector>

#include "bitmap/Status.h"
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

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodePng(const DibBlock& image) {
  Pixels24 p;
  if (Locate24BitPixels(image, p) != kStatusOk || !p.rowsFit) return std::nullopt;
  if (p.width > INT32_MAX || p.height > INT32_MAX) return std::nullopt;
  const auto width = static_cast<std::size_t>(p.width);
  try {
    std::vector<std::uint8_t> out;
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
    std::vector<std::uint8_t> compressed;
    std::vector<std::uint8_t> line(1 + 3 * width);
    std::vector<std::uint8_t> buffer(1 << 16);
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
      do {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) {
          ok = false;
          break;
        }
        compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
      } while (last ? result != Z_STREAM_END : z.avail_out == 0);
    }
    deflateEnd(&z);
    if (!ok) return std::nullopt;
    // Chunks of at most 1 MiB of compressed data each.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    for (std::size_t at = 0; at < compressed.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, compressed.size() - at);
      AppendChunk(out, "IDAT", compressed.data() + at, static_cast<std::uint32_t>(n));
    }
    if (compressed.empty()) AppendChunk(out, "IDAT", nullptr, 0);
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
