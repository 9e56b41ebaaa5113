#include "convert/RunLengthStrips.h"

#include <algorithm>
#include <cstring>

#include "platform/format/RunLengthCommands.h"
#include "platform/format/SizeArithmetic.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MALVEDON_WIDE_COMPARES 1
#include <immintrin.h>
#endif

namespace malvedon {
namespace {

// The room the quick walk leaves before the stream's end: a stored run's
// bytes lie inside the stream from any command before it.
constexpr std::uint64_t kQuickRoom = 2 + 256;

#if defined(MALVEDON_WIDE_COMPARES)
// Every command starts an even number of bytes into the stream and only
// encoded runs start with a byte other than 0, so the next command that is
// not an encoded run is the first even byte of 0 from the position on: the
// stream is looked at 64 bytes at a time, the pixels of the encoded runs
// stepped over are summed into x, and a stored run is stepped over within
// the same 64 bytes when the next command starts there too.
// The sum of the eight 64-bit lanes of `v`.
__attribute__((target("avx512f"))) std::int64_t SumOfLanes(const __m512i& v) {
  alignas(64) std::int64_t lanes[8];
  _mm512_store_si512(lanes, v);
  std::int64_t sum = 0;
  for (const std::int64_t lane : lanes) sum += lane;
  return sum;
}

__attribute__((target("avx512f,avx512bw"))) std::uint64_t StepOverRunsWide(const std::uint8_t* stream,
                                                                          std::uint64_t size, std::uint64_t at,
                                                                          bool nibbles, std::int64_t& x,
                                                                          std::uint64_t& needed) {
  constexpr std::uint64_t kCounts = 0x5555555555555555u;  // the even bytes
  const __m512i zero = _mm512_setzero_si512();
  __m512i pixels = zero;
  std::int64_t stored = 0;  // pixels of the stored runs stepped over
  // Adds the pixels stepped over to x and yields `where`.
  const auto stop = [&](std::uint64_t where) {
    x += SumOfLanes(pixels) + stored;
    return where;
  };
  while (size - at > kQuickRoom) {
    const std::uint64_t base = at;
    const __m512i v = _mm512_loadu_si512(stream + base);
    const std::uint64_t escapes = _mm512_cmpeq_epi8_mask(v, zero) & kCounts;
    // Where the commands not yet taken start, from base.
    for (std::uint64_t from = 0; from < 64; from = at - base) {
      const std::uint64_t ahead = kCounts << from;
      const std::uint64_t next = escapes & ahead;
      // The counts from `from` to the first escape, or to the end.
      const std::uint64_t runs = next ? ahead & ((next & (0 - next)) - 1) : ahead;
      pixels = _mm512_add_epi64(pixels, _mm512_sad_epu8(_mm512_maskz_mov_epi8(runs, v), zero));
      if (!next) {
        at = base + 64;
        break;
      }
      at = base + static_cast<std::uint64_t>(__builtin_ctzll(next));
      const std::uint8_t value = stream[at + 1];
      // An end of line, of bitmap or a delta, or a stored run whose bytes
      // may reach past the room, goes the general way.
      if (value < 3 || size - at <= kQuickRoom) return stop(at);
      needed = std::max(needed, at + 2 + StoredRunBytes(value, nibbles));
      stored += value;
      at += 2 + StoredRunStep(value, nibbles);
    }
  }
  return stop(at);
}

const bool kHasWideCompares = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif

// Steps over the encoded and stored runs from `at` while the stream holds
// more than kQuickRoom bytes from them, adding their pixels to x and the
// furthest byte a stored run reads to `needed`; yields where the first other
// command starts, or where it stopped. Where the processor cannot look at
// many commands at a time, does nothing.
std::uint64_t StepOverRuns([[maybe_unused]] const std::uint8_t* stream, [[maybe_unused]] std::uint64_t size,
                           std::uint64_t at, [[maybe_unused]] bool nibbles, [[maybe_unused]] std::int64_t& x,
                           [[maybe_unused]] std::uint64_t& needed) {
#if defined(MALVEDON_WIDE_COMPARES)
  if (kHasWideCompares) return StepOverRunsWide(stream, size, at, nibbles, x, needed);
#endif
  return at;
}

}  // namespace

bool FindRunLengthStrips(const std::uint8_t* stream, std::uint64_t size, bool nibbles, std::int64_t height,
                         std::int64_t stripRows, std::vector<RunLengthStrip>& strips) {
  const std::uint64_t count = static_cast<std::uint64_t>((height + stripRows - 1) / stripRows);
  if (!AllocateZeroedArray(strips, count)) return false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t next = 0;     // the first strip not reached yet
  std::uint64_t needed = 0;   // the furthest any stored run so far reads
  // Records every strip whose first row the position has reached, and ends
  // the one before.
  const auto arrive = [&](std::uint64_t at) {
    while (next < count && y >= static_cast<std::int64_t>(next) * stripRows) {
      if (next > 0) strips[next - 1].end = std::max(at, needed);  // both inside the stream
      strips[next] = RunLengthStrip{true, at, size, x, y};
      ++next;
    }
  };
  arrive(0);
  for (std::uint64_t at = 0; y < height;) {
    // Runs only move right. While any stored run would lie inside the
    // stream, they are stepped over with no branch on their kind, which a
    // picture's stream mixes at random.
    while (size - at > kQuickRoom) {
      at = StepOverRuns(stream, size, at, nibbles, x, needed);
      if (size - at <= kQuickRoom) break;
      const std::uint32_t pixels = stream[at];
      const std::uint8_t value = stream[at + 1];
      if (pixels == 0 && value < 3) break;  // an end of line, of bitmap, or a delta
      const bool stored = pixels == 0;
      const std::uint64_t needs = at + 2 + StoredRunBytes(value, nibbles);
      needed = stored ? std::max(needed, needs) : needed;
      x += stored ? value : pixels;
      at += 2 + (stored ? StoredRunStep(value, nibbles) : 0);
    }
    const RunLengthCommand c = ReadRunLengthCommand(stream, size, at, nibbles);
    at = c.next;
    if (c.op == RunLengthOp::kEncodedRun) {
      x += c.pixels;
    } else if (c.op == RunLengthOp::kStoredRun) {
      // The one command that may need bytes past the next one's start.
      needed = std::max(needed, c.needs);
      x += c.pixels;
    } else if (c.op == RunLengthOp::kEndOfLine) {
      x = 0;
      ++y;
      arrive(at);
    } else if (c.op == RunLengthOp::kDelta) {
      x += c.dx;
      y += c.dy;
      arrive(at);
    } else {
      break;  // the end of bitmap, or of the stream
    }
  }
  return true;
}

bool MakeRunLengthStripStream(const std::uint8_t* stream, const RunLengthStrip& strip, std::int64_t width,
                              std::int64_t first, std::int64_t rows, ByteBuffer& out, const std::uint8_t*& bits,
                              std::uint64_t& bytes) {
  // Fewer than two bytes hold no command: the stream ends as the strip starts.
  if (!strip.reached || strip.y - first >= rows || strip.end - strip.offset < 2) {
    if (!AllocateZeroedBlock(out, 2)) return false;
    out[1] = 1;  // end of bitmap: nothing drawn
    bits = out.data();
    bytes = out.size();
    return true;
  }
  std::int64_t dx = std::min(strip.x, width);
  std::int64_t dy = strip.y - first;
  const std::int64_t deltas = std::max((dx + 254) / 255, (dy + 254) / 255);
  const std::uint64_t tail = strip.end - strip.offset;
  if (deltas == 0) {
    bits = stream + strip.offset;
    bytes = tail;
    return true;
  }
  if (!AllocateZeroedBlock(out, SaturatingAdd(SaturatingMultiply(4, static_cast<std::uint64_t>(deltas)), tail)))
    return false;
  std::uint8_t* p = out.data();
  for (std::int64_t k = 0; k < deltas; ++k, p += 4) {
    const auto stepX = static_cast<std::uint8_t>(std::min<std::int64_t>(dx, 255));
    const auto stepY = static_cast<std::uint8_t>(std::min<std::int64_t>(dy, 255));
    p[1] = 2;
    p[2] = stepX;
    p[3] = stepY;
    dx -= stepX;
    dy -= stepY;
  }
  std::memcpy(p, stream + strip.offset, static_cast<std::size_t>(tail));
  bits = out.data();
  bytes = out.size();
  return true;
}

}  // namespace malvedon
