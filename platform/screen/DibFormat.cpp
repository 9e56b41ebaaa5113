#include "platform/screen/DibFormat.h"
#include "platform/screen/PixelSqueeze.h"
#include "platform/screen/WidePixels.h"
#include "platform/screen/ScreenDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "platform/format/AcceptedFormats.h"
#include "platform/format/SizeArithmetic.h"

namespace malvedon {

namespace {

// Header layout, as offsets into the bytes of a BITMAPINFOHEADER:
//   0 u32 biSize   4 i32 biWidth   8 i32 biHeight   14 u16 biBitCount
//  16 u32 biCompression   32 u32 biClrUsed
// The later versions of the header (52 to 124 bytes) keep the red, green and
// blue masks at 40, 44 and 48; the colour table follows the whole header.

// Position of the lowest set bit; 32 for 0, which has none.
int LowestBit(std::uint32_t m) { return std::countr_zero(m); }

// A channel is the run of ones that starts at the mask's lowest set bit. A
// run of more than 8 bits keeps its top 8. A value of fewer bits widens to 8 by moving it to the top and repeating its top bits
// once below (5 bits: 31 gives 255; 1 bit: 1 gives 192). False for a zero
// mask.
bool MakeChannel(std::uint32_t mask, DibChannel& c) {
  if (mask == 0) return false;
  // Set bits above the first gap are ignored, as the platform ignores them.
  const int lo = LowestBit(mask);
  const int span = std::countr_one(mask >> lo);
  const int hi = lo + span - 1;
  c.mask = span >= 32 ? mask : ((std::uint32_t{1} << span) - 1) << lo;
  c.bits = span > 8 ? 8 : span;
  c.shift = hi - c.bits + 1;
  for (std::uint32_t v = 0; v < (1u << c.bits); ++v) {
    std::uint32_t x = v << (8 - c.bits);
    x |= x >> c.bits;
    c.widened[v] = static_cast<std::uint8_t>(x);
  }
  return true;
}

// (pixel AND mask) >> shift stays below 2^bits, since the mask has no bit
// above hi = shift + bits - 1.
inline std::uint32_t MaskedColor(const DibFormat& f, std::uint32_t pixel) {
  return (std::uint32_t{f.red.widened[(pixel & f.red.mask) >> f.red.shift]} << 16) |
         (std::uint32_t{f.green.widened[(pixel & f.green.mask) >> f.green.shift]} << 8) |
         f.blue.widened[(pixel & f.blue.mask) >> f.blue.shift];
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Masks that put red, green and blue in bytes 2, 1 and 0 of the pixel, as
// BI_RGB does: the colour is the pixel's low three bytes.
bool IsPlain888(const DibFormat& f) {
  return f.red.mask == 0xFF0000u && f.green.mask == 0x00FF00u && f.blue.mask == 0x0000FFu;
}

// One 24-bit pixel: blue, green, red.
inline void Put24(std::uint8_t* p, std::uint32_t c) {
  p[0] = static_cast<std::uint8_t>(c);
  p[1] = static_cast<std::uint8_t>(c >> 8);
  p[2] = static_cast<std::uint8_t>(c >> 16);
}

// Colours (0x00RRGGBB) as 24-bit pixels.
void PackColors24(const std::uint32_t* colors, std::int64_t count, std::uint8_t* out) {
  if constexpr (kLittleEndian) {
    // Each colour's bytes in memory are blue, green, red, 0.
    Squeeze32To24(reinterpret_cast<const std::uint8_t*>(colors), count, out);
  } else {
    for (std::int64_t x = 0; x < count; ++x) Put24(out + 3 * x, colors[x]);
  }
}

// The colours (0x00RRGGBB) of 5-5-5 pixel values, split by byte: value v has
// colour low[v & 255] | high[v >> 8]. Each channel widens to 8 bits as
// x << 3 | x >> 2; green has bits in both bytes, but shifts and ors move
// each bit on its own, so its widened value is the or of what the bits of
// each byte give.
struct Split555Table {
  std::array<std::uint32_t, 256> low{};
  std::array<std::uint32_t, 256> high{};
};

constexpr std::uint32_t Widen5(std::uint32_t v) { return v << 3 | v >> 2; }

constexpr Split555Table MakeSplit555Table() {
  Split555Table t;
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t greenLow = i >> 5;         // green bits 2..0
    const std::uint32_t greenHigh = (i & 3u) << 3;  // green bits 4..3
    t.low[i] = ((greenLow << 3 | greenLow >> 2) << 8) | Widen5(i & 31u);
    t.high[i] = (Widen5((i >> 2) & 31u) << 16) | ((greenHigh << 3 | greenHigh >> 2) << 8);
  }
  return t;
}
constexpr Split555Table k555 = MakeSplit555Table();

inline std::uint32_t Color555(const std::uint8_t* p) { return k555.low[p[0]] | k555.high[p[1]]; }

// The colours (0x00RRGGBB) of all 65536 values of the 16-bit format `f`
// (5-5-5 without masks, else its masks'), made from the byte tables. The
// table of the last masks asked for is kept, as every strip of an image
// asks again.
const std::uint32_t* SixteenBitColors(const DibFormat& f) {
  struct Table {
    bool made = false;
    std::uint32_t masks[3] = {};
    std::array<std::uint32_t, 65536> colors{};
  };
  static Table table;
  const bool plain = f.compression == BI_RGB;
  const std::uint32_t masks[3] = {plain ? 0 : f.red.mask, plain ? 0 : f.green.mask, plain ? 0 : f.blue.mask};
  if (!table.made || !std::equal(masks, masks + 3, table.masks)) {
    const std::uint32_t* low = plain ? k555.low.data() : f.byteColors[0].data();
    const std::uint32_t* high = plain ? k555.high.data() : f.byteColors[1].data();
    for (std::uint32_t v = 0; v < 65536; ++v) table.colors[v] = low[v & 255u] | high[v >> 8];
    std::copy(masks, masks + 3, table.masks);
    table.made = true;
  }
  return table.colors.data();
}

// The layout of a 16-bit format when it is one WidenSixteenBitPixels knows:
// 5-5-5 without masks, or masks of 5-5-5 or 5-6-5 with blue lowest.
std::optional<SixteenBitLayout> CommonSixteenBitLayout(const DibFormat& f) {
  if (f.compression == BI_RGB) return SixteenBitLayout::k555;
  if (f.blue.mask != 0x001Fu) return std::nullopt;
  if (f.red.mask == 0x7C00u && f.green.mask == 0x03E0u) return SixteenBitLayout::k555;
  if (f.red.mask == 0xF800u && f.green.mask == 0x07E0u) return SixteenBitLayout::k565;
  return std::nullopt;
}

void SetStandardChannels(DibFormat& f) {
  MakeChannel(0xFF0000, f.red);
  MakeChannel(0x00FF00, f.green);
  MakeChannel(0x0000FF, f.blue);
}

}  // namespace

bool ReadDibFormat(const std::uint8_t* info, DibFormat& f) {
  const std::uint32_t size = GetU32(info + kBiSizeOffset);
  if (!HeaderDecoded(size)) return false;
  const std::int32_t width = GetI32(info + kBiWidthOffset);
  const std::int32_t height = GetI32(info + kBiHeightOffset);
  f = DibFormat();
  f.planes = GetU16(info + kBiPlanesOffset);
  f.bitCount = GetU16(info + kBiBitCountOffset);
  f.compression = GetU32(info + kBiCompressionOffset);
  if (!DepthDrawn(f.bitCount, f.compression)) return false;
  // A bitmap of no planes holds nothing, and the platform refuses it; a
  // run-length stream it draws whatever the plane count, as one plane.
  if (IsRunLengthCompression(f.compression)) {
    f.planes = 1;
  } else if (f.planes == 0) {
    return false;
  }
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  f.width = width;
  f.topDown = height < 0;
  f.height = f.topDown ? -static_cast<std::int64_t>(height) : height;
  if (f.topDown && IsRunLengthCompression(f.compression)) return false;
  f.stride = DibRowBytes(f.bitCount, f.width);
  // Both the stored rows and the device's 32-bit copy must fit.
  const std::uint64_t pixels =
      SaturatingMultiply(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height));
  if (pixels > MaxSurfaceBytes() / 4 || DibFormatImageBytes(f) > MaxSurfaceBytes()) return false;

  const std::uint8_t* table = info + size;
  if (f.compression == BI_BITFIELDS) {
    const std::uint8_t* masks = size == kInfoHeaderBytes ? info + size : info + kV5RedMaskOffset;
    if (size == kInfoHeaderBytes) table += kMaskBytes;
    if (!MakeChannel(GetU32(masks), f.red) || !MakeChannel(GetU32(masks + 4), f.green) ||
        !MakeChannel(GetU32(masks + 8), f.blue))
      return false;
    if (f.bitCount == 16) {
      for (std::uint32_t b = 0; b < 256; ++b) {
        f.byteColors[0][b] = MaskedColor(f, b);
        f.byteColors[1][b] = MaskedColor(f, b << 8);
      }
    }
  } else if (f.bitCount == 16) {
    MakeChannel(0x7C00, f.red);
    MakeChannel(0x03E0, f.green);
    MakeChannel(0x001F, f.blue);
  } else {
    SetStandardChannels(f);
  }

  if (f.bitCount <= 8) {
    const std::uint32_t full = 1u << f.bitCount;
    const std::uint32_t used = GetU32(info + kBiClrUsedOffset);
    f.colorCount = used == 0 || used > full ? full : used;
    for (std::uint32_t i = 0; i < f.colorCount; ++i) {
      const std::uint8_t* q = table + 4 * i;  // blue, green, red, reserved
      f.colors[i] = (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[1]) << 8) | q[0];
      for (int c = 0; c < 3; ++c) f.channelBytes[static_cast<std::size_t>(c)][i] = q[c];
    }
  }
  return true;
}

std::uint64_t DibFormatImageBytes(const DibFormat& f) {
  return SaturatingMultiply(static_cast<std::uint64_t>(f.stride), static_cast<std::uint64_t>(f.height));
}

void DecodeDibRow(const DibFormat& f, const std::uint8_t* row, std::int64_t count, std::uint32_t* out) {
  switch (f.bitCount) {
    case 1:
      for (std::int64_t x = 0; x < count; ++x) out[x] = f.colors[(unsigned{row[x >> 3]} >> (7 - (x & 7))) & 1u];
      break;
    case 4:
      for (std::int64_t x = 0; x < count; ++x) out[x] = f.colors[(unsigned{row[x >> 1]} >> ((x & 1) ? 0 : 4)) & 15u];
      break;
    case 8:
      for (std::int64_t x = 0; x < count; ++x) out[x] = f.colors[row[x]];
      break;
    case 16:
      if (f.compression == BI_RGB) {
        for (std::int64_t x = 0; x < count; ++x) out[x] = Color555(row + 2 * x);
      } else {
        for (std::int64_t x = 0; x < count; ++x) out[x] = f.byteColors[0][row[2 * x]] | f.byteColors[1][row[2 * x + 1]];
      }
      break;
    case 24:
      for (std::int64_t x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 3 * x;
        out[x] = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
      }
      break;
    case 32:
      if (f.compression == BI_RGB || IsPlain888(f)) {
        for (std::int64_t x = 0; x < count; ++x) out[x] = GetU32(row + 4 * x) & 0xFFFFFFu;
      } else {
        for (std::int64_t x = 0; x < count; ++x) out[x] = MaskedColor(f, GetU32(row + 4 * x));
      }
      break;
    default:
      break;  // ReadDibFormat accepts no other depth
  }
}

void DecodeDibRowTo24(const DibFormat& f, const std::uint8_t* row, std::int64_t count, std::uint8_t* out) {
  if (count <= 0) return;
  if (f.bitCount == 24) {
    std::memcpy(out, row, static_cast<std::size_t>(3 * count));
    return;
  }
  if (f.bitCount == 32 && (f.compression == BI_RGB || IsPlain888(f))) {
    Squeeze32To24(row, count, out);
    return;
  }
  if (f.bitCount == 16) {
    // The two common layouts sixteen pixels at a time where the processor
    // can; the rest by one look-up per pixel in the table of every value's
    // colour.
    std::int64_t x = 0;
    if (const std::optional<SixteenBitLayout> layout = CommonSixteenBitLayout(f))
      x = WidenSixteenBitPixels(row, count, out, *layout);
    if (x == count) return;
    const std::uint32_t* colors = SixteenBitColors(f);
    if constexpr (kLittleEndian) {
      // Two pixels at a time, stored as eight bytes like Squeeze32To24.
      for (; x + 3 <= count; x += 2) {
        const std::uint8_t* p = row + 2 * x;
        const std::uint64_t v = colors[GetU16(p)] | std::uint64_t{colors[GetU16(p + 2)]} << 24;
        std::memcpy(out + 3 * x, &v, 8);
      }
    }
    for (; x < count; ++x) Put24(out + 3 * x, colors[GetU16(row + 2 * x)]);
    return;
  }
  if (f.bitCount == 8) {
    // Sixty-four pixels at a time where the processor can look bytes up in
    // tables of 128; then eight at a time, their 24 bytes built in three
    // registers; the last few one by one.
    std::int64_t x = WidenEightBitPixels(row, count, out, f.channelBytes);
    if constexpr (kLittleEndian) {
      const std::uint32_t* colors = f.colors.data();
      for (; x + 8 <= count; x += 8) {
        std::uint64_t i;
        std::memcpy(&i, row + x, 8);
        std::uint64_t c[8];
        for (int k = 0; k < 8; ++k) c[k] = colors[(i >> (8 * k)) & 0xFFu];
        const std::uint64_t words[3] = {c[0] | c[1] << 24 | c[2] << 48, c[2] >> 16 | c[3] << 8 | c[4] << 32 | c[5] << 56,
                                        c[5] >> 8 | c[6] << 16 | c[7] << 40};
        std::memcpy(out + 3 * x, words, 24);
      }
      // Four bytes per pixel, the fourth (0) overwritten by the next pixel.
      for (; x + 2 <= count; ++x) std::memcpy(out + 3 * x, &f.colors[row[x]], 4);
    }
    for (; x < count; ++x) Put24(out + 3 * x, f.colors[row[x]]);
    return;
  }
  if constexpr (kLittleEndian) {
    if (f.bitCount == 4) {
      // Sixteen pixels at a time where the processor can; then a byte's two
      // pixels, four bytes each, the fourth overwritten by the next pixel;
      // the last pixel of the row goes on its own.
      std::int64_t x = WidenFourBitPixels(row, count, out, f.colors.data());
      for (; x + 3 <= count; x += 2) {
        const unsigned byte = row[x >> 1];
        std::memcpy(out + 3 * x, &f.colors[byte >> 4], 4);
        std::memcpy(out + 3 * x + 3, &f.colors[byte & 15u], 4);
      }
      for (; x < count; ++x) Put24(out + 3 * x, f.colors[(unsigned{row[x >> 1]} >> ((x & 1) ? 0 : 4)) & 15u]);
      return;
    }
    if (f.bitCount == 1) {
      // Sixty-four pixels at a time where the processor can; then the four
      // pixels of each half byte from a table of the sixteen patterns, made
      // from the two colours; the row's last pixels, which may not fill a
      // half byte, go one by one.
      std::uint8_t patterns[16][12];
      for (unsigned v = 0; v < 16; ++v) {
        for (unsigned k = 0; k < 4; ++k) Put24(patterns[v] + 3 * k, f.colors[(v >> (3 - k)) & 1u]);
      }
      std::int64_t x = WidenOneBitPixels(row, count, out, f.colors.data());
      for (; x + 4 <= count; x += 4) {
        const unsigned byte = row[x >> 3];
        std::memcpy(out + 3 * x, patterns[(x & 4) ? byte & 15u : byte >> 4], 12);
      }
      for (; x < count; ++x) Put24(out + 3 * x, f.colors[(unsigned{row[x >> 3]} >> (7 - (x & 7))) & 1u]);
      return;
    }
  }
  // Other depths go through a few colours at a time, which stay in cache. A
  // chunk of a multiple of 8 pixels starts on a byte at every depth.
  constexpr std::int64_t kChunk = 512;
  std::uint32_t colors[kChunk];
  for (std::int64_t x = 0; x < count; x += kChunk) {
    const std::int64_t n = std::min(kChunk, count - x);
    DecodeDibRow(f, row + x * f.bitCount / 8, n, colors);
    PackColors24(colors, n, out + 3 * x);
  }
}

bool CanEncodeDibFormat(const DibFormat& f) {
  return f.compression == BI_RGB && (f.bitCount == 16 || f.bitCount == 24 || f.bitCount == 32);
}

void EncodeDibRow(const DibFormat& f, const std::uint32_t* colors, std::int64_t count, std::uint8_t* row) {
  switch (f.bitCount) {
    case 16:
      for (std::int64_t x = 0; x < count; ++x) {
        const std::uint32_t c = colors[x];
        const std::uint32_t v = ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu);
        row[2 * x] = static_cast<std::uint8_t>(v);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      break;
    case 24:
      PackColors24(colors, count, row);
      break;
    case 32:
      for (std::int64_t x = 0; x < count; ++x) {
        const std::uint32_t c = colors[x];
        row[4 * x] = static_cast<std::uint8_t>(c);
        row[4 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[4 * x + 2] = static_cast<std::uint8_t>(c >> 16);
        row[4 * x + 3] = 0;
      }
      break;
    default:
      break;  // CanEncodeDibFormat refuses other formats
  }
}

DibFormat Make24BitFormat(std::int64_t width, std::int64_t height) {
  DibFormat f;
  f.width = width;
  f.height = height;
  f.bitCount = 24;
  f.compression = BI_RGB;
  f.stride = DibRowBytes(24, width);
  SetStandardChannels(f);
  return f;
}

}  // namespace malvedon
