// Writes a pair of BMP files for the benchmarks: a picture-like image (sky,
// sun, hills, buildings, fine grain) and a copy with a few changes.
//
//   make_bench_images FOLDER WIDTH HEIGHT [KIND]
//
// writes FOLDER/WIDTHxHEIGHT-KIND-a.bmp and FOLDER/WIDTHxHEIGHT-KIND-b.bmp
// and prints their two paths. KIND names the file layout (default 24):
//   24    blue, green, red
//   1     black and white, ordered dither
//   4     a 1-2-1 colour table of 16 entries, two pixels a byte
//   rle4  the same, BI_RLE4-encoded
//   8     a 3-3-2 colour table
//   rle8  the same, BI_RLE8-encoded
//   16    5-5-5
//   16bf  5-6-5, BI_BITFIELDS
//   32    blue, green, red, unused
//   32bf  the same, BI_BITFIELDS
// all bottom-up, BI_RGB unless said; each kind is one entry of kKinds, which
// turns the colour raster into a block.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/BmpWriter.h"
#include "bitmap/DibBlock.h"

namespace malvedon {
namespace {

// Colours of a picture, blue, green, red per pixel, top row first.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
  std::uint8_t* At(int x, int y) {
    return &bgr[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x))];
  }
};

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

void Paint(Raster& r, int x, int y, int blue, int green, int red) {
  std::uint8_t* p = r.At(x, y);
  p[0] = Clamp(blue);
  p[1] = Clamp(green);
  p[2] = Clamp(red);
}

Raster MakePicture(int width, int height) {
  Raster r;
  r.width = width;
  r.height = height;
  r.bgr.resize(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Horizon of two layers of hills, one value per column.
  std::vector<int> farHill(static_cast<std::size_t>(width));
  std::vector<int> nearHill(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double t = static_cast<double>(x) / width;
    farHill[static_cast<std::size_t>(x)] = static_cast<int>(height * (0.55 + 0.06 * std::sin(t * 9.0)));
    nearHill[static_cast<std::size_t>(x)] =
        static_cast<int>(height * (0.70 + 0.05 * std::sin(t * 17.0 + 1.0) + 0.02 * std::sin(t * 53.0)));
  }
  const int sunX = width * 7 / 10;
  const int sunY = height / 5;
  const long long sunR2 = static_cast<long long>(height / 12) * (height / 12);
  std::uint32_t grain = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      grain = grain * 1664525u + 1013904223u;
      const int g = static_cast<int>(grain >> 29) - 4;
      const long long dx = x - sunX;
      const long long dy = y - sunY;
      if (dx * dx + dy * dy < sunR2) {
        Paint(r, x, y, 120 + g, 230 + g, 255);
      } else if (y < farHill[static_cast<std::size_t>(x)]) {
        const int sky = y * 120 / height;
        Paint(r, x, y, 250 - sky / 3 + g, 180 - sky / 2 + g, 110 + sky + g);
      } else if (y < nearHill[static_cast<std::size_t>(x)]) {
        Paint(r, x, y, 90 + g, 120 - y * 40 / height + g, 70 + g);
      } else {
        const int field = ((x / 7 + y / 5) % 9) * 3;
        Paint(r, x, y, 40 + field + g, 110 + field + 2 * g, 60 + g);
      }
    }
  }
  // Buildings: grey blocks with a regular grid of windows.
  for (int b = 0; b < 6; ++b) {
    const int left = width * (5 + 13 * b) / 100;
    const int right = left + width / 14;
    const int top = height * (40 + (b * 7) % 15) / 100;
    const int bottom = height * 82 / 100;
    for (int y = top; y < bottom && y < height; ++y) {
      for (int x = left; x < right && x < width; ++x) {
        const bool window = (x - left) % 12 > 4 && (y - top) % 16 > 6;
        const int shade = 100 + 20 * b;
        if (window) Paint(r, x, y, 60, 200, 230);
        else Paint(r, x, y, shade, shade, shade + 10);
      }
    }
  }
  return r;
}

// The second picture: a few local changes, as a real comparison meets them.
void ApplyChanges(Raster& r) {
  auto fill = [&](int left, int top, int w, int h, int blue, int green, int red) {
    for (int y = top; y < top + h && y < r.height; ++y)
      for (int x = left; x < left + w && x < r.width; ++x) Paint(r, x, y, blue, green, red);
  };
  fill(r.width / 10, r.height / 10, r.width / 40 + 1, r.height / 30 + 1, 20, 20, 200);  // a red sign
  fill(r.width / 2, r.height * 3 / 4, r.width / 25 + 1, r.height / 25 + 1, 200, 200, 200);
  // A lit window row and a slight brightening of one region.
  for (int y = r.height * 6 / 10; y < r.height * 65 / 100 && y < r.height; ++y)
    for (int x = r.width / 3; x < r.width / 3 + r.width / 8 && x < r.width; ++x) {
      std::uint8_t* p = r.At(x, y);
      Paint(r, x, y, p[0] + 12, p[1] + 12, p[2] + 12);
    }
}

BITMAPINFOHEADER InfoHeader(int width, int height, std::uint16_t bitCount, std::uint32_t imageBytes) {
  BITMAPINFOHEADER h;
  h.biSize = kInfoHeaderBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = BI_RGB;
  h.biSizeImage = imageBytes;
  h.biXPelsPerMeter = 3780;
  h.biYPelsPerMeter = 3780;
  return h;
}

// 24 bits per pixel, bottom-up rows.
std::optional<DibBlock> Encode24Bit(Raster& r) {
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(24, r.width));
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(r.height);
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes + imageBytes);
  if (!block) return std::nullopt;
  WriteInfoHeader(block->bytes.data(), InfoHeader(r.width, r.height, 24, static_cast<std::uint32_t>(imageBytes)));
  std::uint8_t* pixels = block->bytes.data() + kInfoHeaderBytes;
  for (int y = 0; y < r.height; ++y)
    std::memcpy(pixels + stride * static_cast<std::uint64_t>(r.height - 1 - y), r.At(0, y),
                3 * static_cast<std::size_t>(r.width));
  return block;
}

// A block of `imageBytes` pixel bytes after a header of `bitCount` bits
// and `compression`, and `colors` table entries; none when it cannot be
// allocated.
std::optional<DibBlock> NewBenchBlock(const Raster& r, std::uint16_t bitCount, std::uint32_t compression,
                                      std::uint32_t colors, std::uint64_t imageBytes) {
  const std::uint64_t tableBytes = std::uint64_t{4} * colors;
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes + tableBytes + imageBytes);
  if (!block) return std::nullopt;
  BITMAPINFOHEADER h = InfoHeader(r.width, r.height, bitCount, static_cast<std::uint32_t>(imageBytes));
  h.biCompression = compression;
  h.biClrUsed = colors;
  WriteInfoHeader(block->bytes.data(), h);
  return block;
}

// A block of `imageBytes` pixel bytes after a BI_BITFIELDS header of
// `bitCount` bits and its red, green and blue masks; no colour table, so
// biClrUsed stays 0. None when it cannot be allocated.
std::optional<DibBlock> NewMaskedBlock(const Raster& r, std::uint16_t bitCount, std::uint32_t red,
                                       std::uint32_t green, std::uint32_t blue, std::uint64_t imageBytes) {
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes + kMaskBytes + imageBytes);
  if (!block) return std::nullopt;
  BITMAPINFOHEADER h = InfoHeader(r.width, r.height, bitCount, static_cast<std::uint32_t>(imageBytes));
  h.biCompression = BI_BITFIELDS;
  WriteInfoHeader(block->bytes.data(), h);
  std::uint8_t* masks = block->bytes.data() + kInfoHeaderBytes;
  PutU32(masks, red);
  PutU32(masks + 4, green);
  PutU32(masks + 8, blue);
  return block;
}

// 1 bit per pixel, black and white: a pixel is white when its mean of red,
// green and blue passes the threshold of a 4 × 4 ordered dither, so that
// shades become patterns. The leftmost pixel is a byte's high bit.
std::optional<DibBlock> Encode1Bit(Raster& r) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(1, r.width));
  std::optional<DibBlock> block = NewBenchBlock(r, 1, BI_RGB, 2, stride * static_cast<std::uint64_t>(r.height));
  if (!block) return std::nullopt;
  std::uint8_t* table = block->bytes.data() + kInfoHeaderBytes;
  std::memset(table + 4, 255, 3);  // entry 0 black, entry 1 white
  std::uint8_t* pixels = table + 4 * 2;
  for (int y = 0; y < r.height; ++y) {
    std::uint8_t* row = pixels + stride * static_cast<std::uint64_t>(r.height - 1 - y);
    for (int x = 0; x < r.width; ++x) {
      const std::uint8_t* p = r.At(x, y);
      const int threshold = kBayer[y & 3][x & 3] * 16 + 8;
      if (p[0] + p[1] + p[2] >= 3 * threshold) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return block;
}

// A colour table of 2^(red + green + blue bits) entries: index bits from the
// top red, then green, then blue, each channel's levels spread evenly over
// 0 to 255.
struct ColorLevels {
  int redBits, greenBits, blueBits;
};
constexpr ColorLevels k121{1, 2, 1};
constexpr ColorLevels k332{3, 3, 2};

void WriteLevelTable(std::uint8_t* table, ColorLevels l) {
  const int redMax = (1 << l.redBits) - 1, greenMax = (1 << l.greenBits) - 1, blueMax = (1 << l.blueBits) - 1;
  for (int i = 0; i < 1 << (l.redBits + l.greenBits + l.blueBits); ++i) {
    std::uint8_t* q = table + 4 * i;
    q[0] = static_cast<std::uint8_t>((i & blueMax) * 255 / blueMax);
    q[1] = static_cast<std::uint8_t>(((i >> l.blueBits) & greenMax) * 255 / greenMax);
    q[2] = static_cast<std::uint8_t>((i >> (l.blueBits + l.greenBits)) * 255 / redMax);
    q[3] = 0;
  }
}
void Write121Table(std::uint8_t* table) { WriteLevelTable(table, k121); }
void Write332Table(std::uint8_t* table) { WriteLevelTable(table, k332); }

// The nearest table entry of each pixel, one byte per pixel, row `y` of the
// picture (top row first) at indices + y * width.
std::vector<std::uint8_t> QuantizeToLevels(Raster& r, ColorLevels l) {
  const int redMax = (1 << l.redBits) - 1, greenMax = (1 << l.greenBits) - 1, blueMax = (1 << l.blueBits) - 1;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const std::uint8_t* p = r.At(x, y);
      const int red = (p[2] * redMax + 127) / 255;
      const int green = (p[1] * greenMax + 127) / 255;
      const int blue = (p[0] * blueMax + 127) / 255;
      indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(red << (l.greenBits + l.blueBits) | green << l.blueBits | blue);
    }
  }
  return indices;
}
std::vector<std::uint8_t> Quantize121(Raster& r) { return QuantizeToLevels(r, k121); }
std::vector<std::uint8_t> Quantize332(Raster& r) { return QuantizeToLevels(r, k332); }

// 4 bits per pixel with the 1-2-1 table, two pixels a byte, the left one in
// the high half.
std::optional<DibBlock> Encode4Bit(Raster& r) {
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(4, r.width));
  std::optional<DibBlock> block = NewBenchBlock(r, 4, BI_RGB, 16, stride * static_cast<std::uint64_t>(r.height));
  if (!block) return std::nullopt;
  Write121Table(block->bytes.data() + kInfoHeaderBytes);
  std::uint8_t* pixels = block->bytes.data() + kInfoHeaderBytes + 4 * 16;
  const std::vector<std::uint8_t> indices = Quantize121(r);
  for (int y = 0; y < r.height; ++y) {
    std::uint8_t* row = pixels + stride * static_cast<std::uint64_t>(r.height - 1 - y);
    const std::uint8_t* from = &indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width)];
    for (int x = 0; x < r.width; ++x) row[x >> 1] |= static_cast<std::uint8_t>(x & 1 ? from[x] : from[x] << 4);
  }
  return block;
}

// 8 bits per pixel with the 3-3-2 table, bottom-up rows.
std::optional<DibBlock> Encode8Bit(Raster& r) {
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(8, r.width));
  std::optional<DibBlock> block = NewBenchBlock(r, 8, BI_RGB, 256, stride * static_cast<std::uint64_t>(r.height));
  if (!block) return std::nullopt;
  Write332Table(block->bytes.data() + kInfoHeaderBytes);
  std::uint8_t* pixels = block->bytes.data() + kInfoHeaderBytes + 4 * 256;
  const std::vector<std::uint8_t> indices = Quantize332(r);
  for (int y = 0; y < r.height; ++y)
    std::memcpy(pixels + stride * static_cast<std::uint64_t>(r.height - 1 - y),
                &indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width)],
                static_cast<std::size_t>(r.width));
  return block;
}

// Appends one row of indices as run-length codes, BI_RLE4 with `nibbles`
// (two pixels a byte, high half first), else BI_RLE8: runs of three or more
// equal pixels as encoded runs (of one repeated index at 4 bits), stretches
// of differing pixels as absolute runs (the data padded to an even byte
// count), and what is left of one or two pixels as short encoded runs (at 4
// bits one run of the pair).
void AppendRunLengthRow(const std::uint8_t* row, int width, bool nibbles, std::vector<std::uint8_t>& out) {
  auto runAt = [&](int x) {
    int n = 1;
    while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
    return n;
  };
  auto pair = [&](int first, int second) { return static_cast<std::uint8_t>(nibbles ? first << 4 | second : first); };
  int x = 0;
  while (x < width) {
    const int run = runAt(x);
    if (run >= 3) {
      out.insert(out.end(), {static_cast<std::uint8_t>(run), pair(row[x], row[x])});
      x += run;
      continue;
    }
    // Gather pixels up to the next run of three, at most 255 of them.
    int end = x;
    while (end < width && end - x < 255 && runAt(end) < 3) end += runAt(end);
    if (end - x > 255) end = x + 255;
    const int count = end - x;
    if (count >= 3) {
      out.insert(out.end(), {0, static_cast<std::uint8_t>(count)});
      const int dataBytes = nibbles ? (count + 1) / 2 : count;
      for (int k = x; k < end; k += nibbles ? 2 : 1) out.push_back(pair(row[k], k + 1 < end ? row[k + 1] : 0));
      if (dataBytes & 1) out.push_back(0);
    } else if (nibbles) {
      out.insert(out.end(), {static_cast<std::uint8_t>(count), pair(row[x], count == 2 ? row[x + 1] : row[x])});
    } else {
      for (int k = x; k < end; ++k) out.insert(out.end(), {1, row[k]});
    }
    x = end;
  }
}

void AppendRle8Row(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out) {
  AppendRunLengthRow(row, width, false, out);
}
void AppendRle4Row(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out) {
  AppendRunLengthRow(row, width, true, out);
}

// A run-length block of `indices` (one per pixel, top row first), each row
// encoded by `appendRow`: rows bottom row first, each ended by an end of
// line but the last, which ends with an end of bitmap; the table of `colors`
// entries is written by `writeTable`.
std::optional<DibBlock> EncodeRunLength(Raster& r, const std::vector<std::uint8_t>& indices,
                                        void (*appendRow)(const std::uint8_t*, int, std::vector<std::uint8_t>&),
                                        std::uint16_t bitCount, std::uint32_t compression, std::uint32_t colors,
                                        void (*writeTable)(std::uint8_t*)) {
  std::vector<std::uint8_t> stream;
  for (int y = r.height - 1; y >= 0; --y) {
    appendRow(&indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width)], r.width, stream);
    if (y > 0) stream.insert(stream.end(), {0, 0});
  }
  stream.insert(stream.end(), {0, 1});
  std::optional<DibBlock> block = NewBenchBlock(r, bitCount, compression, colors, stream.size());
  if (!block) return std::nullopt;
  writeTable(block->bytes.data() + kInfoHeaderBytes);
  std::memcpy(block->bytes.data() + kInfoHeaderBytes + 4 * colors, stream.data(), stream.size());
  return block;
}

// 8 bits per pixel with the 3-3-2 table, BI_RLE8.
std::optional<DibBlock> EncodeRle8(Raster& r) {
  return EncodeRunLength(r, Quantize332(r), AppendRle8Row, 8, BI_RLE8, 256, Write332Table);
}

// 4 bits per pixel with the 1-2-1 table, BI_RLE4.
std::optional<DibBlock> EncodeRle4(Raster& r) {
  return EncodeRunLength(r, Quantize121(r), AppendRle4Row, 4, BI_RLE4, 16, Write121Table);
}

// Direct-colour pixels of `bitCount` bits in bottom-up rows, each written
// by put(pixel, blue-green-red of the picture); BI_BITFIELDS with the three
// `masks` when given, else BI_RGB.
template <typename Put>
std::optional<DibBlock> EncodeDirect(Raster& r, std::uint16_t bitCount, const std::uint32_t* masks, Put put) {
  const auto stride = static_cast<std::uint64_t>(DibRowBytes(bitCount, r.width));
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(r.height);
  std::optional<DibBlock> block = masks ? NewMaskedBlock(r, bitCount, masks[0], masks[1], masks[2], imageBytes)
                                        : NewBenchBlock(r, bitCount, BI_RGB, 0, imageBytes);
  if (!block) return std::nullopt;
  std::uint8_t* pixels = block->bytes.data() + kInfoHeaderBytes + (masks ? kMaskBytes : 0);
  const int pixelBytes = bitCount / 8;
  for (int y = 0; y < r.height; ++y) {
    std::uint8_t* row = pixels + stride * static_cast<std::uint64_t>(r.height - 1 - y);
    for (int x = 0; x < r.width; ++x) put(row + pixelBytes * x, r.At(x, y));
  }
  return block;
}

// 16 bits per pixel BI_RGB, 5-5-5.
std::optional<DibBlock> Encode16Bit(Raster& r) {
  return EncodeDirect(r, 16, nullptr, [](std::uint8_t* q, const std::uint8_t* p) {
    PutU16(q, static_cast<std::uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3)));
  });
}

// 32 bits per pixel BI_RGB: blue, green, red and an unused zero byte.
std::optional<DibBlock> Encode32Bit(Raster& r) {
  return EncodeDirect(r, 32, nullptr, [](std::uint8_t* q, const std::uint8_t* p) { std::memcpy(q, p, 3); });
}

// 16 bits per pixel BI_BITFIELDS, 5-6-5.
std::optional<DibBlock> Encode16BitFields(Raster& r) {
  constexpr std::uint32_t kMasks[3] = {0xF800, 0x07E0, 0x001F};
  return EncodeDirect(r, 16, kMasks, [](std::uint8_t* q, const std::uint8_t* p) {
    PutU16(q, static_cast<std::uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3)));
  });
}

// 32 bits per pixel BI_BITFIELDS with the masks of blue, green, red and an
// unused zero byte.
std::optional<DibBlock> Encode32BitFields(Raster& r) {
  constexpr std::uint32_t kMasks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  return EncodeDirect(r, 32, kMasks, [](std::uint8_t* q, const std::uint8_t* p) { std::memcpy(q, p, 3); });
}

struct Kind {
  const char* name;
  std::optional<DibBlock> (*encode)(Raster&);
};

constexpr Kind kKinds[] = {
    {"24", Encode24Bit},   {"1", Encode1Bit},   {"4", Encode4Bit},          {"rle4", EncodeRle4},
    {"8", Encode8Bit},     {"rle8", EncodeRle8}, {"16", Encode16Bit},        {"16bf", Encode16BitFields},
    {"32", Encode32Bit},   {"32bf", Encode32BitFields},
};

}  // namespace
}  // namespace malvedon

int main(int argc, char** argv) {
  using namespace malvedon;
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: make_bench_images FOLDER WIDTH HEIGHT [KIND]\nkinds:");
    for (const Kind& k : kKinds) std::fprintf(stderr, " %s", k.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const std::string kindName = argc == 5 ? argv[4] : "24";
  if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
    std::fprintf(stderr, "make_bench_images: width and height must be 1 to 20000\n");
    return 2;
  }
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (kindName == k.name) kind = &k;
  if (kind == nullptr) {
    std::fprintf(stderr, "make_bench_images: unknown kind %s\n", kindName.c_str());
    return 2;
  }

  Raster picture = MakePicture(width, height);
  const std::string stem = folder + "/" + std::to_string(width) + "x" + std::to_string(height) + "-" + kind->name;
  for (int i = 0; i < 2; ++i) {
    if (i == 1) ApplyChanges(picture);
    const std::string name = stem + (i == 0 ? "-a.bmp" : "-b.bmp");
    std::optional<DibBlock> block = kind->encode(picture);
    if (!block || !SaveBmpFile(name, &*block)) {
      std::fprintf(stderr, "make_bench_images: cannot write %s\n", name.c_str());
      return 1;
    }
    std::printf("%s\n", name.c_str());
  }
  return 0;
}
