#include "platform/screen/RunLengthDecoding.h"

#include <algorithm>
#include <cstring>

#include "platform/format/RunLengthCommands.h"

namespace malvedon {
namespace {

// Runs of up to this many pixels that lie inside their row are written as
// whole blocks of kShortRunPixels pixels, with no loop whose length depends
// on the run: the pixels past the run are overwritten by what comes next in
// the row or cleared as part of the next gap.
constexpr std::int64_t kShortRunPixels = 16;
constexpr std::int64_t kShortRunBytes = 3 * kShortRunPixels;

// The bytes of kShortRunPixels pixels of every encoded run's colour byte:
// one colour repeated (BI_RLE8), or the byte's two nibble colours in turn
// (BI_RLE4).
struct RunPatterns {
  std::uint8_t bytes[256][kShortRunBytes];
  // The six bytes of the two pixels of each BI_RLE4 byte (the high nibble
  // first), with two zero bytes after them.
  std::uint64_t pairs[256];
};

void MakeRunPatterns(const DibFormat& f, RunPatterns& patterns) {
  const bool nibbles = f.compression == BI_RLE4;
  for (unsigned v = 0; v < 256; ++v) {
    const std::uint32_t first = f.colors[nibbles ? v >> 4 : v];
    const std::uint32_t second = f.colors[nibbles ? v & 15u : v];
    for (std::int64_t k = 0; k < kShortRunPixels; ++k) {
      const std::uint32_t c = (k & 1) ? second : first;
      std::uint8_t* p = patterns.bytes[v] + 3 * k;
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
    patterns.pairs[v] = (f.colors[v >> 4] & 0xFFFFFFu) | std::uint64_t{f.colors[v & 15u] & 0xFFFFFFu} << 24;
  }
}

// Writes pixel colours (0x00RRGGBB) from `colors` at p, kShortRunPixels of
// them, as four-byte stores: p must have kShortRunBytes + 1 bytes of room.
void PutShortRun(std::uint8_t* p, const std::uint32_t* colors) {
  for (std::int64_t k = 0; k < kShortRunPixels; ++k) std::memcpy(p + 3 * k, &colors[k], 4);
}

// The surface's store, every byte of which is written once decoding ends:
// drawn pixels, or zero. `cleared` is where the bytes not yet final begin;
// draws only ever move forward through the store, as the stream's position
// only moves right and up, and rows are stored bottom row first.
struct StoreCursor {
  std::uint8_t* bits;
  std::uint64_t end;
  std::uint64_t cleared = 0;

  // Zeroes the bytes before `offset` not yet final (the gap the stream
  // skips, with the row ends and any pixels written past the last run).
  void ClearTo(std::uint64_t offset) {
    if (offset <= cleared) return;
    std::memset(bits + cleared, 0, static_cast<std::size_t>(offset - cleared));
    cleared = offset;
  }
};

// The bytes past a run's last pixel that a run drawn the quick way
// (DrawRunsInsideRow) may write: two blocks of kShortRunPixels pixels from
// an encoded run's first pixel, or a block started within its last
// kShortRunPixels pixels, with the fourth byte of a stored run's last
// 4-byte store.
constexpr std::int64_t kQuickSlackBytes = 2 * kShortRunBytes;
// The stream bytes from a command on that the quick way may read: the
// command and a stored run's bytes up to the end of its last block of
// kShortRunPixels pixels (256 for 255 pixels in BI_RLE8).
constexpr std::uint64_t kQuickStreamBytes = 2 + 256;

// Draws the runs from `at` on while each lies inside row y (with
// kQuickSlackBytes of the store after it) and the stream holds
// kQuickStreamBytes from its start: encoded runs as two or more copies of
// their pattern of kShortRunPixels pixels, stored runs as whole blocks of
// that many pixels looked up one by one. Stops at the first other
// command, which the general way then takes, and yields where it stopped;
// x and the store's cursor move on as the general way moves them. The bytes
// before (x, y) are cleared first: no later command draws there. Within a
// row one run starts where the last one ended, so nothing lies between them
// to be cleared.
template <bool kNibbles>
std::uint64_t DrawRunsInsideRow(const std::uint8_t* stream, std::uint64_t size, std::uint64_t at,
                                const DeviceSurface& surface, const RunPatterns& patterns,
                                const std::uint32_t* colors, std::int64_t& x, std::int64_t y, StoreCursor& store) {
  const std::int64_t rowStart = y * surface.stride;
  const std::int64_t room = static_cast<std::int64_t>(store.end) - rowStart - kQuickSlackBytes;
  if (room <= 0) return at;
  // The runs drawn end at or before column xEnd.
  const std::int64_t xEnd = std::min(surface.width, room / 3);
  if (x >= xEnd || size - at < kQuickStreamBytes) return at;
  store.ClearTo(static_cast<std::uint64_t>(rowStart + 3 * x));
  std::uint8_t* const pStart = surface.bits + rowStart + 3 * x;
  std::uint8_t* p = pStart;
  std::uint8_t* const pEnd = surface.bits + rowStart + 3 * xEnd;
  const std::uint8_t* c = stream + at;
  const std::uint8_t* const cEnd = stream + (size - kQuickStreamBytes);  // the last command start taken
  while (c <= cEnd) {
    const std::uint32_t count = c[0];
    const std::uint32_t value = c[1];
    if (count != 0) {
      if (pEnd - p < 3 * std::int64_t{count}) break;
      const std::uint8_t* pattern = patterns.bytes[value];
      std::memcpy(p, pattern, kShortRunBytes);
      std::memcpy(p + kShortRunBytes, pattern, kShortRunBytes);
      for (std::uint32_t k = 2 * kShortRunPixels; k < count; k += kShortRunPixels)
        std::memcpy(p + 3 * k, pattern, kShortRunBytes);
      p += 3 * count;
      c += 2;
    } else if (value >= 3) {
      if (pEnd - p < 3 * std::int64_t{value}) break;
      const std::uint8_t* data = c + 2;
      for (std::uint32_t k = 0; k < value; k += kShortRunPixels) {
        if constexpr (kNibbles) {
          for (std::uint32_t j = k; j < k + kShortRunPixels; j += 2)
            std::memcpy(p + 3 * j, &patterns.pairs[data[j >> 1]], 8);
        } else {
          for (std::uint32_t j = k; j < k + kShortRunPixels; ++j) std::memcpy(p + 3 * j, &colors[data[j]], 4);
        }
      }
      p += 3 * value;
      c += 2 + StoredRunStep(static_cast<std::uint8_t>(value), kNibbles);
    } else {
      break;
    }
  }
  x += (p - pStart) / 3;
  store.cleared = std::max(store.cleared, static_cast<std::uint64_t>(p - surface.bits));
  return static_cast<std::uint64_t>(c - stream);
}

}  // namespace

void DrawRunLengthStream(const DibFormat& f, const std::uint8_t* stream, std::uint64_t size,
                         const DeviceSurface& surface) {
  const bool nibbles = f.compression == BI_RLE4;
  StoreCursor store{surface.bits, static_cast<std::uint64_t>(surface.height * surface.stride)};
  RunPatterns patterns;
  MakeRunPatterns(f, patterns);
  const std::uint32_t* colors = f.colors.data();
  std::uint32_t shortColors[kShortRunPixels];

  // Where the run of `count` pixels from (x, y) starts in the store, when it
  // is short and a block of kShortRunBytes + 1 bytes fits there; otherwise
  // the run goes the general way, through ClipRun.
  const auto shortRunAt = [&](std::int64_t x, std::int64_t y, std::int64_t count, std::uint64_t& offset) {
    if (count > kShortRunPixels) return false;
    const std::int64_t block = BlockForRun(surface, x, y, count, kShortRunBytes + 1);
    offset = static_cast<std::uint64_t>(block);
    return block >= 0;
  };
  // The same for a longer encoded run, written as whole blocks of
  // kShortRunPixels pixels.
  const auto longRunAt = [&](std::int64_t x, std::int64_t y, std::int64_t count, std::uint64_t& offset) {
    const std::int64_t blocks = (count + kShortRunPixels - 1) / kShortRunPixels;
    const std::int64_t block = BlockForRun(surface, x, y, count, blocks * kShortRunBytes);
    offset = static_cast<std::uint64_t>(block);
    return block >= 0;
  };
  // Makes the bytes before a run the general way draws final.
  const auto clearBefore = [&](std::int64_t x, std::int64_t y, std::int64_t count) {
    const ClippedRun run = ClipRun(surface, x, y, count);
    if (run.count > 0) store.ClearTo(static_cast<std::uint64_t>(run.start - surface.bits));
    return run;
  };
  const auto advance = [&](const ClippedRun& run) {
    if (run.count > 0) store.cleared = static_cast<std::uint64_t>(run.start + 3 * run.count - surface.bits);
  };

  std::int64_t x = 0;
  std::int64_t y = 0;
  // The open segment of the row: from where the row or the last delta began
  // to after the last run. End of line, end of bitmap and a delta close it;
  // a stream that stops any other way drops it, its pixels left black, as
  // the platform does.
  std::int64_t segmentStart = 0;
  bool closed = false;
  bool going = true;
  for (std::uint64_t at = 0; going && y < surface.height;) {
    at = nibbles ? DrawRunsInsideRow<true>(stream, size, at, surface, patterns, colors, x, y, store)
                 : DrawRunsInsideRow<false>(stream, size, at, surface, patterns, colors, x, y, store);
    const RunLengthCommand c = ReadRunLengthCommand(stream, size, at, nibbles);
    at = c.next;
    switch (c.op) {
      case RunLengthOp::kEncodedRun: {
        // A run of one colour, or of two alternating ones.
        std::uint64_t offset = 0;
        if (shortRunAt(x, y, c.pixels, offset)) {
          store.ClearTo(offset);
          std::memcpy(store.bits + offset, patterns.bytes[c.value], kShortRunBytes);
          store.cleared = offset + 3u * c.pixels;
        } else if (longRunAt(x, y, c.pixels, offset)) {
          // A pattern of kShortRunPixels pixels is a whole number of the
          // run's periods (one or two pixels), so its copies join up.
          store.ClearTo(offset);
          std::uint8_t* p = store.bits + offset;
          for (std::int64_t k = 0; k < c.pixels; k += kShortRunPixels, p += kShortRunBytes)
            std::memcpy(p, patterns.bytes[c.value], kShortRunBytes);
          store.cleared = offset + 3u * c.pixels;
        } else {
          const ClippedRun run = clearBefore(x, y, c.pixels);
          const std::uint32_t first = colors[nibbles ? c.value >> 4 : c.value];
          const std::uint32_t second = colors[nibbles ? c.value & 15u : c.value];
          if (first == second) {
            FillPixelRun(surface, x, y, c.pixels, first);
          } else {
            PutPixelRun(surface, x, y, c.pixels, [&](std::int64_t k) { return (k & 1) ? second : first; });
          }
          advance(run);
        }
        x += c.pixels;
        break;
      }
      case RunLengthOp::kEndOfLine:
        x = 0;
        ++y;
        segmentStart = 0;
        break;
      case RunLengthOp::kEndOfBitmap:
        closed = true;
        going = false;
        break;
      case RunLengthOp::kDelta:
        x += c.dx;
        y += c.dy;
        segmentStart = x;
        break;
      case RunLengthOp::kCutDelta:
        segmentStart = x;
        going = false;
        break;
      case RunLengthOp::kStoredRun: {
        const std::uint8_t* data = stream + c.data;
        std::uint64_t offset = 0;
        // The short way reads the bytes of kShortRunPixels pixels.
        if (size - c.data >= kShortRunPixels && shortRunAt(x, y, c.pixels, offset)) {
          store.ClearTo(offset);
          if (nibbles) {
            for (std::int64_t k = 0; k < kShortRunPixels; ++k)
              shortColors[k] = colors[(unsigned{data[k >> 1]} >> ((k & 1) ? 0 : 4)) & 15u];
          } else {
            for (std::int64_t k = 0; k < kShortRunPixels; ++k) shortColors[k] = colors[data[k]];
          }
          PutShortRun(store.bits + offset, shortColors);
          store.cleared = offset + 3u * c.pixels;
        } else {
          const ClippedRun run = clearBefore(x, y, c.pixels);
          if (nibbles) {
            PutPixelRun(surface, x, y, c.pixels,
                        [&](std::int64_t k) { return colors[(unsigned{data[k >> 1]} >> ((k & 1) ? 0 : 4)) & 15u]; });
          } else {
            PutPixelRun(surface, x, y, c.pixels, [&](std::int64_t k) { return colors[data[k]]; });
          }
          advance(run);
        }
        x += c.pixels;
        break;
      }
      case RunLengthOp::kCutRun:  // ends the decoding without drawing any of its pixels
      case RunLengthOp::kEnd:
        going = false;
        break;
    }
  }
  store.ClearTo(store.end);
  if (!closed && y < surface.height && x > segmentStart) FillPixelRun(surface, segmentStart, y, x - segmentStart, 0);
}

}  // namespace malvedon
