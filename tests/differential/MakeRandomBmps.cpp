// Writes seeded random BMP files for the differential test: small files,
// mostly plausible, each with one or two things bent, so that every file
// exercises some rule of reading a bitmap. The same files are then converted
// by two builds and their results compared byte for byte.
//
//   make_random_bmps SEED COUNT FOLDER
//
// writes FOLDER/<SEED>-<index>.bmp for index 0 to COUNT-1 (the index padded
// to five digits) and FOLDER/list-<SEED>.txt, one file path per line. Each
// file depends only on SEED and its index, so one case can be made again on
// its own. Only the raw output of mt19937_64 is used, never a std
// distribution, and every draw is a statement of its own, so that all
// platforms write the same bytes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/format/DibWire.h"

namespace {

using malvedon::BI_ALPHABITFIELDS;
using malvedon::BI_BITFIELDS;
using malvedon::BI_JPEG;
using malvedon::BI_PNG;
using malvedon::BI_RGB;
using malvedon::BI_RLE4;
using malvedon::BI_RLE8;
using malvedon::BITMAPINFOHEADER;
using malvedon::DibRowBytes;
using malvedon::kBcBitCountOffset;
using malvedon::kBcHeightOffset;
using malvedon::kBcPlanesOffset;
using malvedon::kBcWidthOffset;
using malvedon::kBfOffBitsOffset;
using malvedon::kBfSizeOffset;
using malvedon::kBfTypeOffset;
using malvedon::kBiSizeOffset;
using malvedon::kBmpSignature;
using malvedon::kCoreHeaderBytes;
using malvedon::kFileHeaderBytes;
using malvedon::kInfoHeaderBytes;
using malvedon::kV2HeaderBytes;
using malvedon::kV3HeaderBytes;
using malvedon::kV4HeaderBytes;
using malvedon::kV5HeaderBytes;
using malvedon::kV5RedMaskOffset;
using malvedon::PutU16;
using malvedon::PutU32;

using Bytes = std::vector<std::uint8_t>;
using Rng = std::mt19937_64;

// The 124-byte header's fields past its masks, and the reserved words of the
// file header.
constexpr int kV5CsTypeOffset = kV5RedMaskOffset + 16;
constexpr int kV5IntentOffset = static_cast<int>(kV4HeaderBytes);
constexpr int kBfReservedOffset = 6;
constexpr std::uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr std::uint32_t kLcsGmImages = 4;
// Pixel data and the generated RLE streams stay below this.
constexpr std::int64_t kMaxDataBytes = 60000;

// Uniform in [0, n) for n > 0, by rejecting the low remainder of 2^64.
std::uint64_t Below(Rng& rng, std::uint64_t n) {
  const std::uint64_t rest = (~n + 1) % n;
  std::uint64_t x = rng();
  while (x < rest) x = rng();
  return x % n;
}
int Int(Rng& rng, int lo, int hi) {  // uniform in [lo, hi]
  return lo + static_cast<int>(Below(rng, static_cast<std::uint64_t>(hi - lo) + 1));
}
bool Chance(Rng& rng, int percent) { return Below(rng, 100) < static_cast<std::uint64_t>(percent); }
template <typename T>
T Pick(Rng& rng, std::initializer_list<T> items) {
  return *(items.begin() + static_cast<std::ptrdiff_t>(Below(rng, items.size())));
}
std::uint8_t Byte(Rng& rng) { return static_cast<std::uint8_t>(rng()); }
std::uint32_t U32(Rng& rng) { return static_cast<std::uint32_t>(rng()); }
// `width` one bits from bit `shift` up (width + shift <= 32).
std::uint32_t Ones(int width, int shift) {
  if (width <= 0) return 0;
  return static_cast<std::uint32_t>(((std::uint64_t{1} << width) - 1) << shift);
}

// One plane and 72 dpi, the fields every family starts from.
BITMAPINFOHEADER PlainInfo() {
  BITMAPINFOHEADER h;
  h.biPlanes = 1;
  h.biXPelsPerMeter = 2835;
  h.biYPelsPerMeter = 2835;
  return h;
}

// Where bfOffBits points.
enum class Offset { kAtPixels, kNatural, kBefore, kZero, kPastEnd };

// One file before it is laid out: header fields, colour masks, colour table,
// pixel bytes, and how the file header points at them.
struct Bmp {
  bool fileHeader = true;
  std::uint16_t signature = kBmpSignature;
  std::uint16_t reserved = 0;
  std::uint32_t bfSize = 0;
  bool bfSizeExact = true;
  Offset offset = Offset::kAtPixels;
  std::uint32_t offsetDelta = 0;
  std::uint32_t headerSize = kInfoHeaderBytes;
  BITMAPINFOHEADER info = PlainInfo();
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  int masksAfterHeader = 0;              // u32 masks stored after the header
  std::uint32_t csType = kLcsSrgb;
  std::vector<std::uint32_t> table;  // stored entries, 0xXXRRGGBB
  Bytes gap;                         // bytes between the table and the pixels
  Bytes pixels;
};

bool IsCore(const Bmp& b) { return b.headerSize == kCoreHeaderBytes; }
std::int64_t Abs(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// Width 1 to 70 and height 1 to 40, small ones often, now and then 0;
// a negative height makes the image top-down.
void PickDims(Rng& rng, Bmp& b) {
  int w = Chance(rng, 30) ? Int(rng, 1, 8) : Int(rng, 1, 70);
  int h = Chance(rng, 30) ? Int(rng, 1, 6) : Int(rng, 1, 40);
  if (Chance(rng, 3)) w = 0;
  if (Chance(rng, 3)) h = 0;
  if (Chance(rng, 15)) h = -h;
  b.info.biWidth = w;
  b.info.biHeight = h;
}

// Mostly the 40-byte header; sometimes the core, V5, V4 or 52- or 56-byte
// one, and sometimes no file header in front.
void PickHeader(Rng& rng, Bmp& b, bool coreAllowed) {
  const std::uint64_t r = Below(rng, 100);
  if (coreAllowed && r < 10) {
    b.headerSize = kCoreHeaderBytes;
    if (b.info.biHeight < 0 && !Chance(rng, 20)) b.info.biHeight = -b.info.biHeight;
  } else if (r >= 10 && r < 22) {
    b.headerSize = kV5HeaderBytes;
  } else if (r >= 22 && r < 28) {
    b.headerSize = kV4HeaderBytes;
  } else if (r >= 28 && r < 32) {
    b.headerSize = Pick<std::uint32_t>(rng, {kV2HeaderBytes, kV3HeaderBytes});
  }
  b.csType = Chance(rng, 80) ? kLcsSrgb : Pick<std::uint32_t>(rng, {0, 0x57696E20, U32(rng)});
  if (Chance(rng, 5)) b.fileHeader = false;
}

void FillColours(Rng& rng, std::vector<std::uint32_t>& table, std::size_t count) {
  const std::uint64_t style = Below(rng, 4);
  std::vector<std::uint32_t> few;
  for (int i = Int(rng, 1, 4); i > 0; --i) few.push_back(U32(rng) & 0xFFFFFF);
  const bool reserved = Chance(rng, 10);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = U32(rng) & 0xFFFFFF;
    if (style == 1) c = static_cast<std::uint32_t>(i & 0xFF) * 0x010101;        // greys
    if (style == 2) c = few[static_cast<std::size_t>(Below(rng, few.size()))];  // repeated colours
    if (reserved) c |= static_cast<std::uint32_t>(Byte(rng)) << 24;
    table.push_back(c);
  }
}

// biClrUsed and the stored table. `full` is the table the bit count
// implies (0 for a direct-colour image).
void PickTable(Rng& rng, Bmp& b, std::uint32_t full) {
  std::uint32_t claim = 0;
  std::uint32_t entries = full;
  const std::uint64_t r = Below(rng, 100);
  if (full == 0) {  // a table a direct-colour image does not use
    if (r >= 12) return;
    claim = Chance(rng, 50) ? static_cast<std::uint32_t>(Int(rng, 1, 300))
                            : Pick<std::uint32_t>(rng, {256, 65536, 65539, 131072, 0xFFFFFFFF});
  } else if (r >= 45 && r < 65) {
    claim = static_cast<std::uint32_t>(Int(rng, 1, static_cast<int>(std::max(full, 2u))));
  } else if (r >= 65 && r < 75) {
    claim = full;
  } else if (r >= 75 && r < 85) {
    claim = full + static_cast<std::uint32_t>(Int(rng, 1, 40));
  } else if (r >= 85) {
    claim = Pick<std::uint32_t>(rng, {256, 65536, 65539, 131072, 0xFFFFFFFF});
  }
  if (claim != 0) entries = claim;
  if (entries > 300) entries = static_cast<std::uint32_t>(Int(rng, 0, 400));
  if (claim == 65536 && Chance(rng, 10)) entries = claim;                              // the whole 256 KiB
  if (Chance(rng, 10)) entries = static_cast<std::uint32_t>(Below(rng, entries + 1));  // not all present
  b.info.biClrUsed = claim;
  if (Chance(rng, 15)) b.info.biClrImportant = Pick<std::uint32_t>(rng, {claim, claim + 1, U32(rng) % 300});
  FillColours(rng, b.table, entries);
}

void PutPixel(std::uint8_t* row, std::int64_t x, int bits, std::uint64_t value) {
  if (bits < 8) {
    const std::int64_t bit = x * bits;
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    const unsigned keep = ~(((1u << bits) - 1) << shift) & 0xFFu;
    std::uint8_t& p = row[bit / 8];
    p = static_cast<std::uint8_t>((p & keep) | ((value << shift) & ~keep & 0xFFu));
    return;
  }
  for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Rows of an uncompressed image, padded to 4 bytes: random bytes, one flat
// value, a few values, a pool of 255 to 1000 distinct values (the image is
// made big enough to show them all) or a tiled pattern. Values have
// `valueBits` bits, taken modulo `limit` when that is not 0.
void MakePixels(Rng& rng, Bmp& b, int valueBits, std::uint64_t limit) {
  const int bits = b.info.biBitCount;
  const bool packable = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32 ||
                        bits == 48 || bits == 64;
  const std::uint64_t mode = packable ? Below(rng, 100) : 0;
  std::size_t poolSize = 1;
  if (mode >= 55 && mode < 70) poolSize = static_cast<std::size_t>(Int(rng, 2, 8));
  if (mode >= 70 && mode < 90) poolSize = Pick<std::size_t>(rng, {255, 256, 257, 300, 1000});
  if (mode >= 90) poolSize = static_cast<std::size_t>(Int(rng, 2, 16));
  if (poolSize > 8 && mode < 90) {
    const int w = Int(rng, 40, 70);
    const int h = Int(rng, 15, 40);
    b.info.biWidth = b.info.biWidth < 0 ? -w : w;
    b.info.biHeight = b.info.biHeight < 0 ? -h : h;
  }
  const std::int64_t width = Abs(b.info.biWidth);
  const std::int64_t height = Abs(b.info.biHeight);
  const std::int64_t stride = DibRowBytes(bits, width);
  if (stride * height > kMaxDataBytes || stride * height < 0) {
    b.pixels.resize(static_cast<std::size_t>(Int(rng, 0, 4096)));
    for (std::uint8_t& p : b.pixels) p = Byte(rng);
    return;
  }
  b.pixels.assign(static_cast<std::size_t>(stride * height), 0);
  if (mode < 40 || Chance(rng, 15)) {
    for (std::uint8_t& p : b.pixels) p = Byte(rng);  // random pixels and padding
  }
  if (mode < 40) return;
  const std::uint64_t mask = valueBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << valueBits) - 1;
  // An odd step walks through distinct values modulo 2^valueBits.
  const std::uint64_t start = rng();
  const std::uint64_t step = rng() | 1;
  std::vector<std::uint64_t> pool;
  for (std::size_t i = 0; i < poolSize; ++i) {
    std::uint64_t v = (start + i * step) & mask;
    if (limit != 0) v %= limit;
    pool.push_back(v);
  }
  const std::uint64_t tileX = static_cast<std::uint64_t>(Int(rng, 1, 5));
  const std::uint64_t tileY = static_cast<std::uint64_t>(Int(rng, 0, 5));
  std::uint64_t n = 0;
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* row = b.pixels.data() + y * stride;
    for (std::int64_t x = 0; x < width; ++x, ++n) {
      const std::uint64_t ux = static_cast<std::uint64_t>(x);
      const std::uint64_t uy = static_cast<std::uint64_t>(y);
      const std::uint64_t i = mode >= 90 ? ux / tileX + uy * tileY : n;
      PutPixel(row, x, bits, pool[i % poolSize]);
    }
  }
}

// biSizeImage of an uncompressed image: 0, exact, or wrong.
void PickSizeImage(Rng& rng, Bmp& b) {
  const std::uint32_t exact = static_cast<std::uint32_t>(b.pixels.size());
  const std::uint64_t r = Below(rng, 100);
  b.info.biSizeImage = r < 40 ? 0 : exact;
  if (r >= 90) b.info.biSizeImage = Pick<std::uint32_t>(rng, {exact / 2, exact + U32(rng) % 100, 0xFFFFFFFF});
}

// Masks of the usual layouts for a bit count, alpha included.
std::array<std::uint32_t, 4> CommonMasks(Rng& rng, int bitCount) {
  if (bitCount == 16) {
    return Pick<std::array<std::uint32_t, 4>>(rng, {{0xF800, 0x07E0, 0x001F, 0},
                                                    {0x7C00, 0x03E0, 0x001F, 0},
                                                    {0x7C00, 0x03E0, 0x001F, 0x8000},
                                                    {0x0F00, 0x00F0, 0x000F, 0xF000}});
  }
  return Pick<std::array<std::uint32_t, 4>>(rng, {{0xFF0000, 0xFF00, 0xFF, 0},
                                                  {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                                  {0xFF, 0xFF00, 0xFF0000, 0},
                                                  {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
                                                  {0xFFE00000, 0x1FFC00, 0x3FF, 0}});
}

// Red, green, blue and alpha masks: common layouts, contiguous runs of any
// width and position (packed or overlapping), masks with gaps, zero masks,
// all ones, and for 16 bits masks beyond the pixel's bits.
std::array<std::uint32_t, 4> PickMasks(Rng& rng, int bitCount) {
  const int bits = bitCount == 16 ? 16 : 32;
  std::array<std::uint32_t, 4> m = CommonMasks(rng, bitCount);
  const std::uint64_t kind = Below(rng, 100);
  if (kind >= 35 && kind < 55) {  // packed, one above the other
    int at = 0;
    for (int i = 0; i < 3; ++i) {
      const int w = Int(rng, 0, std::min(bits - at, i == 2 ? 32 : bits / 2 + 4));
      const int skip = Chance(rng, 70) ? 0 : Int(rng, 0, bits - at - w);
      m[static_cast<std::size_t>(2 - i)] = Ones(w, at + skip);
      at += w + skip;
    }
    m[3] = Chance(rng, 50) ? Ones(bits - at, at) : 0;
  } else if (kind >= 55 && kind < 70) {  // independent runs, may overlap
    for (std::size_t i = 0; i < 4; ++i) {
      const int w = Int(rng, 1, Chance(rng, 70) ? bits : 32);
      m[i] = Ones(w, Int(rng, 0, (Chance(rng, 80) ? bits : 32) - std::min(w, bits)));
      if (w > bits) m[i] = Ones(w, 0);
    }
    if (Chance(rng, 50)) m[3] = 0;
  } else if (kind >= 70 && kind < 80) {  // runs with gaps, or random bits
    for (std::size_t i = 0; i < 3; ++i) {
      const int a = Int(rng, 1, bits / 4);
      const int gap = Int(rng, 1, bits / 4);
      const int c = Int(rng, 1, bits / 4);
      const int at = Int(rng, 0, bits - a - gap - c);
      m[i] = Chance(rng, 70) ? Ones(a, at) | Ones(c, at + a + gap) : U32(rng) & Ones(bits, 0);
    }
  } else if (kind >= 80 && kind < 85) {  // overlapping
    m[1] = Chance(rng, 50) ? m[0] : m[0] | m[1];
    m[2] = Chance(rng, 50) ? m[1] : m[1] >> 1;
  } else if (kind >= 85 && kind < 90) {  // zero masks
    m[static_cast<std::size_t>(Below(rng, 3))] = 0;
    if (Chance(rng, 40)) m = {0, 0, 0, 0};
  } else if (kind >= 90 && kind < 95) {  // all ones
    m[static_cast<std::size_t>(Below(rng, 3))] = 0xFFFFFFFF;
    if (Chance(rng, 40)) m = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0};
  } else if (kind >= 95) {  // beyond 16 bits
    if (Chance(rng, 50)) {
      for (std::size_t i = 0; i < 3; ++i) m[i] <<= 16;
    } else {
      m[static_cast<std::size_t>(Below(rng, 3))] = Pick<std::uint32_t>(rng, {0xFFFF0000, 0x1F0000, 0x18000, U32(rng)});
    }
  }
  return m;
}

// Palette BI_RGB: 1, 4 or 8 bits, any table size, indices in or past it.
Bmp MakeRgbPalette(Rng& rng) {
  Bmp b;
  b.info.biBitCount = Pick<std::uint16_t>(rng, {1, 4, 4, 8, 8, 8});
  PickDims(rng, b);
  PickHeader(rng, b, true);
  PickTable(rng, b, 1u << b.info.biBitCount);
  const std::uint64_t limit = Chance(rng, 50) ? b.table.size() : 0;
  MakePixels(rng, b, b.info.biBitCount, limit);
  PickSizeImage(rng, b);
  return b;
}

// Direct-colour BI_RGB: 16 (5-5-5), 24 or 32 bits.
Bmp MakeRgbTrue(Rng& rng) {
  Bmp b;
  b.info.biBitCount = Pick<std::uint16_t>(rng, {16, 24, 32});
  PickDims(rng, b);
  PickHeader(rng, b, b.info.biBitCount == 24);
  if (b.headerSize > kInfoHeaderBytes && Chance(rng, 70)) b.masks = CommonMasks(rng, b.info.biBitCount);
  PickTable(rng, b, 0);
  int valueBits = b.info.biBitCount == 16 ? 15 : 24;
  if (Chance(rng, 20)) valueBits = b.info.biBitCount;
  MakePixels(rng, b, valueBits, 0);
  PickSizeImage(rng, b);
  return b;
}

// BI_BITFIELDS: 16 or 32 bits mostly, masks after a 40-byte header or in a
// larger one.
Bmp MakeBitfields(Rng& rng) {
  Bmp b;
  b.info.biCompression = BI_BITFIELDS;
  b.info.biBitCount =
      Chance(rng, 85) ? Pick<std::uint16_t>(rng, {16, 32}) : Pick<std::uint16_t>(rng, {0, 1, 4, 8, 24, 48, 64});
  PickDims(rng, b);
  PickHeader(rng, b, false);
  b.masks = PickMasks(rng, b.info.biBitCount);
  if (Chance(rng, 4)) b.headerSize = Pick<std::uint32_t>(rng, {52, 56});  // masks inside the header
  if (b.headerSize == kInfoHeaderBytes) b.masksAfterHeader = Chance(rng, 95) ? 3 : Pick(rng, {0, 4});
  PickTable(rng, b, b.info.biBitCount <= 8 ? 1u << b.info.biBitCount : 0);
  MakePixels(rng, b, std::min<int>(b.info.biBitCount, 32), 0);
  PickSizeImage(rng, b);
  return b;
}

// Appends an RLE8 or RLE4 stream for a `width` x `rows` image from random
// commands: encoded and absolute runs (some longer than the row, some
// absolute runs left unpadded), deltas inside and past the edges,
// end-of-line, and an end-of-bitmap or none. `cuts` collects positions
// inside commands, where the stream may be cut.
void MakeRleStream(Rng& rng, Bytes& s, std::vector<std::size_t>& cuts, int width, int rows, bool four,
                   std::uint32_t colours) {
  if (four) colours = std::min(colours, 16u);
  // Half the streams stay inside the image; the rest bend commands at this rate (percent).
  const int bend = Chance(rng, 50) ? 0 : Pick(rng, {1, 3, 8});
  const bool fewColours = Chance(rng, 30) && colours > 0;
  auto colour = [&]() {
    if (!fewColours) return Byte(rng);
    const std::uint64_t a = Below(rng, colours);
    const std::uint64_t c = Below(rng, colours);
    return static_cast<std::uint8_t>(four ? (a << 4 | c) & 0xFF : a);
  };
  int x = 0;
  int y = 0;
  bool ended = false;
  while (!ended && y < rows && static_cast<std::int64_t>(s.size()) < kMaxDataBytes) {
    const int left = width - x;
    if (left <= 0) {
      if (!Chance(rng, bend)) s.insert(s.end(), {0, 0});  // otherwise runs go on past the edge
      x = 0;
      ++y;
      continue;
    }
    const std::uint64_t kind = Below(rng, 100);
    if (kind < 50 || (kind < 80 && left < 3 && bend == 0)) {  // encoded run
      const int count = Chance(rng, bend) ? Int(rng, std::min(left + 1, 255), 255) : Int(rng, 1, std::min(left, 255));
      s.push_back(static_cast<std::uint8_t>(count));
      s.push_back(colour());
      x += count;
    } else if (kind < 80) {  // absolute run
      const int count = Chance(rng, bend) ? Int(rng, 3, 255) : Int(rng, 3, std::max(3, std::min(left, 255)));
      s.push_back(0);
      cuts.push_back(s.size());
      s.push_back(static_cast<std::uint8_t>(count));
      const std::size_t n = static_cast<std::size_t>(four ? (count + 1) / 2 : count);
      cuts.push_back(s.size() + static_cast<std::size_t>(Below(rng, n)));
      for (std::size_t i = 0; i < n; ++i) s.push_back(colour());
      if (n % 2 == 1 && !Chance(rng, bend)) s.push_back(0);  // pad to 16 bits
      x += count;
    } else if (kind < 88) {  // delta
      const int dx = Chance(rng, 2 * bend) ? Int(rng, std::min(left + 1, 255), 255) : Int(rng, 0, std::min(left, 255));
      int dy = 0;
      if (Chance(rng, 30))
        dy = Chance(rng, 3 * bend) ? Int(rng, std::min(rows - y, 255), 255) : Int(rng, 0, rows - y - 1);
      s.push_back(0);
      cuts.push_back(s.size());
      s.push_back(2);
      cuts.push_back(s.size());
      s.push_back(static_cast<std::uint8_t>(dx));
      cuts.push_back(s.size());
      s.push_back(static_cast<std::uint8_t>(dy));
      x += dx;
      y += dy;
    } else if (kind < 96) {  // end of line before the row is full
      s.insert(s.end(), {0, 0});
      x = 0;
      ++y;
    } else if (kind < 97) {  // early end of bitmap
      s.insert(s.end(), {0, 1});
      ended = true;
    }
  }
  if (!ended) {
    const std::uint64_t r = Below(rng, 100);
    if (r < 10) s.insert(s.end(), {0, 0});
    if (r < 80) s.insert(s.end(), {0, 1});
  }
  if (Chance(rng, 5)) {
    for (int i = Int(rng, 1, 16); i > 0; --i) s.push_back(Byte(rng));
  }
}

// BI_RLE8 with 8 bits and BI_RLE4 with 4, sometimes with another bit count;
// the stream cut inside a command, biSizeImage right, short, long, 0 or huge.
Bmp MakeRle(Rng& rng) {
  Bmp b;
  const bool four = Chance(rng, 50);
  b.info.biCompression = four ? BI_RLE4 : BI_RLE8;
  b.info.biBitCount = four ? 4 : 8;
  PickDims(rng, b);
  if (b.info.biHeight < 0 && !Chance(rng, 35)) b.info.biHeight = -b.info.biHeight;
  // Now and then an image tall enough to be converted in several strips.
  if (Chance(rng, 2)) {
    b.info.biWidth = Int(rng, 1200, 2400);
    b.info.biHeight = Int(rng, 300, 600);
  }
  PickHeader(rng, b, false);
  PickTable(rng, b, 1u << b.info.biBitCount);
  if (Chance(rng, 12)) b.info.biBitCount = Pick<std::uint16_t>(rng, {0, 1, 4, 8, 16, 24, 32});
  std::vector<std::size_t> cuts;
  MakeRleStream(rng, b.pixels, cuts, static_cast<int>(Abs(b.info.biWidth)), static_cast<int>(Abs(b.info.biHeight)),
                four, static_cast<std::uint32_t>(b.table.size()));
  if (!cuts.empty() && Chance(rng, 12)) b.pixels.resize(cuts[static_cast<std::size_t>(Below(rng, cuts.size()))]);
  const std::uint32_t length = static_cast<std::uint32_t>(b.pixels.size());
  const std::uint64_t r = Below(rng, 100);
  b.info.biSizeImage = length;
  if (r >= 55 && r < 65) b.info.biSizeImage = static_cast<std::uint32_t>(Below(rng, length + 1));
  if (r >= 65 && r < 75) b.info.biSizeImage = length + static_cast<std::uint32_t>(Int(rng, 1, 64));
  if (r >= 75 && r < 88) b.info.biSizeImage = 0;
  if (r >= 88) b.info.biSizeImage = Pick<std::uint32_t>(rng, {0xFFFFFFFF, 0x7FFFFFFF, 0x100000});
  return b;
}

// One bend of the header form: bit count, compression, planes, dimensions,
// header size, core header quirks, file header fields, or bfOffBits.
void BendOdd(Rng& rng, Bmp& b) {
  switch (Below(rng, 9)) {
    case 1: {
      b.info.biCompression = Pick<std::uint32_t>(rng, {BI_JPEG, BI_PNG, BI_ALPHABITFIELDS, BI_ALPHABITFIELDS, 7, 0x1000,
                                                       0xFFFFFFFF, BI_RLE8, BI_RLE4, BI_BITFIELDS});
      if (b.info.biCompression == BI_ALPHABITFIELDS || b.info.biCompression == BI_BITFIELDS) {
        if (Chance(rng, 70)) b.info.biBitCount = Pick<std::uint16_t>(rng, {16, 32});
        b.masks = PickMasks(rng, b.info.biBitCount);
        if (b.headerSize == kInfoHeaderBytes) b.masksAfterHeader = Pick(rng, {3, 4, 4});
      }
      if ((b.info.biCompression == BI_JPEG || b.info.biCompression == BI_PNG) && Chance(rng, 60)) {
        const Bytes sig = b.info.biCompression == BI_PNG ? Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}
                                                         : Bytes{0xFF, 0xD8, 0xFF, 0xE0};
        b.pixels.insert(b.pixels.begin(), sig.begin(), sig.end());
        b.info.biSizeImage = Chance(rng, 50) ? static_cast<std::uint32_t>(b.pixels.size()) : 0;
      }
      break;
    }
    case 2:
      b.info.biPlanes = Pick<std::uint16_t>(rng, {0, 2, 3, 65535});
      break;
    case 3:
      switch (Below(rng, 5)) {
        case 0:
          b.info.biWidth = 0;
          break;
        case 1:
          b.info.biHeight = 0;
          break;
        case 2:
          b.info.biWidth = -b.info.biWidth;
          break;
        case 3:
          b.info.biWidth = Pick<std::int32_t>(rng, {0x7FFFFFFF, 100000, 65535, 65536, 0x40000000});
          break;
        default:
          b.info.biHeight = Pick<std::int32_t>(rng, {INT32_MIN, -0x7FFFFFFF, 0x7FFFFFFF, 100000, -65536});
          break;
      }
      break;
    case 4:
      b.headerSize = Pick<std::uint32_t>(rng, {0, 4, 11, 12, 13, 16, 39, 41, 52, 56, 64, 108, 124, 200, 0xFFFFFFFF});
      break;
    case 5:
      b.headerSize = kCoreHeaderBytes;
      if (Chance(rng, 50)) b.info.biBitCount = Pick<std::uint16_t>(rng, {0, 2, 16, 32});
      if (Chance(rng, 50)) b.info.biHeight = -static_cast<std::int32_t>(Abs(b.info.biHeight) + 1);
      break;
    case 6:
      if (Chance(rng, 40))
        b.fileHeader = false;
      else if (Chance(rng, 50))
        b.signature = Pick<std::uint16_t>(rng, {0, 0x4142, 0x424D, 0x4943, 0x5450});
      else
        b.reserved = static_cast<std::uint16_t>(Int(rng, 1, 65535));
      break;
    case 7:
      b.offset = Pick(rng, {Offset::kZero, Offset::kPastEnd, Offset::kBefore});
      b.offsetDelta = static_cast<std::uint32_t>(Int(rng, 1, 2000));
      break;
    default:  // any bit count 0 to 64, often an unusual one
      b.info.biBitCount = Chance(rng, 40) ? Pick<std::uint16_t>(rng, {0, 2, 3, 5, 7, 12, 15, 31, 33, 48, 64})
                                          : static_cast<std::uint16_t>(Int(rng, 0, 64));
      b.pixels.clear();
      MakePixels(rng, b, std::min<int>(b.info.biBitCount, 64), 0);
      PickSizeImage(rng, b);
      break;
  }
}

// An ordinary file with one or two header bends.
Bmp MakeOdd(Rng& rng) {
  Bmp b = Chance(rng, 50) ? MakeRgbPalette(rng) : MakeRgbTrue(rng);
  BendOdd(rng, b);
  if (Chance(rng, 30)) BendOdd(rng, b);
  return b;
}

// Bends any family may get: where bfOffBits points, bfSize, biPlanes.
void BendCommon(Rng& rng, Bmp& b) {
  const std::uint64_t r = Below(rng, 100);
  if (r >= 80 && r < 90) {
    for (int i = Int(rng, 1, 64); i > 0; --i) b.gap.push_back(Byte(rng));
    if (r >= 87) b.offset = Offset::kNatural;  // points at the gap
  } else if (r >= 90 && r < 96) {
    b.offset = Offset::kBefore;
    b.offsetDelta = static_cast<std::uint32_t>(Chance(rng, 60) ? Int(rng, 1, 16) : Int(rng, 1, 1200));
  } else if (r >= 96 && r < 98) {
    b.offset = Offset::kZero;
  } else if (r >= 98) {
    b.offset = Offset::kPastEnd;
    b.offsetDelta = static_cast<std::uint32_t>(Int(rng, 0, 100));
  }
  if (Chance(rng, 10)) {
    b.bfSizeExact = false;
    b.bfSize = Pick<std::uint32_t>(rng, {0, 1, 0xFFFFFFFF, U32(rng) % 70000});
  }
  if (Chance(rng, 3)) b.info.biPlanes = Pick<std::uint16_t>(rng, {0, 2, 3, 65535});
}

// Appends `count` bytes at `data` (grown in place: GCC 12 misreads an insert
// into a vector that may be empty as an overread).
void Append(Bytes& out, const std::uint8_t* data, std::size_t count) {
  const std::size_t at = out.size();
  out.resize(at + count);
  for (std::size_t i = 0; i < count; ++i) out[at + i] = data[i];
}

// The bytes of the file.
Bytes Assemble(const Bmp& b) {
  Bytes out(b.fileHeader ? kFileHeaderBytes : 0, 0);
  std::array<std::uint8_t, 256> header{};
  const std::uint32_t size = b.headerSize;
  std::size_t stored = size >= kCoreHeaderBytes && size <= header.size() ? size : kInfoHeaderBytes;
  if (IsCore(b)) {
    PutU32(header.data() + kBiSizeOffset, size);
    PutU16(header.data() + kBcWidthOffset, static_cast<std::uint16_t>(b.info.biWidth));
    PutU16(header.data() + kBcHeightOffset, static_cast<std::uint16_t>(b.info.biHeight));
    PutU16(header.data() + kBcPlanesOffset, b.info.biPlanes);
    PutU16(header.data() + kBcBitCountOffset, b.info.biBitCount);
  } else {
    BITMAPINFOHEADER h = b.info;
    h.biSize = size;
    malvedon::WriteInfoHeader(header.data(), h);
    for (std::size_t i = 0; i < 4; ++i) PutU32(header.data() + kV5RedMaskOffset + 4 * i, b.masks[i]);
    PutU32(header.data() + kV5CsTypeOffset, b.csType);
    PutU32(header.data() + kV5IntentOffset, kLcsGmImages);
  }
  Append(out, header.data(), stored);
  for (int i = 0; i < b.masksAfterHeader; ++i) {
    std::uint8_t m[4];
    PutU32(m, b.masks[static_cast<std::size_t>(i)]);
    Append(out, m, 4);
  }
  for (const std::uint32_t c : b.table) {
    std::uint8_t e[4];
    PutU32(e, c);
    Append(out, e, IsCore(b) ? 3 : 4);
  }
  const std::uint32_t natural = static_cast<std::uint32_t>(out.size());
  Append(out, b.gap.data(), b.gap.size());
  const std::uint32_t pixelsAt = static_cast<std::uint32_t>(out.size());
  Append(out, b.pixels.data(), b.pixels.size());
  if (b.fileHeader) {
    std::uint32_t offBits = pixelsAt;
    if (b.offset == Offset::kNatural) offBits = natural;
    if (b.offset == Offset::kBefore) offBits = natural - b.offsetDelta % (natural + 1);
    if (b.offset == Offset::kZero) offBits = 0;
    if (b.offset == Offset::kPastEnd) offBits = static_cast<std::uint32_t>(out.size()) + b.offsetDelta;
    PutU16(out.data() + kBfTypeOffset, b.signature);
    PutU32(out.data() + kBfSizeOffset, b.bfSizeExact ? static_cast<std::uint32_t>(out.size()) : b.bfSize);
    PutU16(out.data() + kBfReservedOffset, b.reserved);
    PutU32(out.data() + kBfOffBitsOffset, offBits);
  }
  return out;
}

// File `index` of the seed: one family, common bends, and now and then the
// file cut short.
Bytes MakeCase(std::uint64_t seed, std::uint64_t index) {
  Rng rng(seed ^ (index * 0x9E3779B97F4A7C15ull));
  const std::uint64_t family = Below(rng, 100);
  Bmp b = family < 25   ? MakeRgbPalette(rng)
          : family < 50 ? MakeRle(rng)
          : family < 70 ? MakeBitfields(rng)
          : family < 85 ? MakeRgbTrue(rng)
                        : MakeOdd(rng);
  BendCommon(rng, b);
  Bytes file = Assemble(b);
  if (Chance(rng, 6) && !file.empty()) {
    const std::size_t tail = static_cast<std::size_t>(Below(rng, std::min<std::size_t>(file.size(), 64)));
    file.resize(Chance(rng, 50) ? static_cast<std::size_t>(Below(rng, file.size())) : file.size() - 1 - tail);
  }
  return file;
}

bool ParseU64(const char* text, std::uint64_t& value) {
  const std::string s = text;
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc{} && end == s.data() + s.size();
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 0;
  std::uint64_t count = 0;
  if (argc != 4 || !ParseU64(argv[1], seed) || !ParseU64(argv[2], count) || argv[3][0] == '\0') {
    std::fputs("usage: make_random_bmps SEED COUNT FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[3];
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  Bytes list;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
    const std::string path = folder + std::to_string(seed) + "-" + number + ".bmp";
    if (!WriteFile(path, MakeCase(seed, i))) {
      std::fprintf(stderr, "make_random_bmps: cannot write %s\n", path.c_str());
      return 2;
    }
    for (const char c : path) list.push_back(static_cast<std::uint8_t>(c));
    list.push_back('\n');
  }
  const std::string listPath = folder + "list-" + std::to_string(seed) + ".txt";
  if (!WriteFile(listPath, list)) {
    std::fprintf(stderr, "make_random_bmps: cannot write %s\n", listPath.c_str());
    return 2;
  }
  return 0;
}
