// How the screen device reads a BITMAPINFO: the layout of the pixels it
// describes, and the colour of each stored pixel value. Used by the device
// only; nothing outside platform/ sees these types.
#pragma once

#include <array>
#include <cstdint>

#include "platform/format/DibWire.h"

namespace malvedon {

// One colour channel of a direct-colour format: the stored value is
// (pixel AND mask) >> shift, `bits` wide (1 to 8), and widened[value] is
// its 8-bit intensity.
struct DibChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 8;
  std::array<std::uint8_t, 256> widened{};
};

struct DibFormat {
  std::int64_t width = 0;
  std::int64_t height = 0;  // number of rows, always positive
  bool topDown = false;     // rows stored top row first
  std::uint16_t planes = 1;  // biPlanes: never 0; 1 for a run-length stream
  std::uint16_t bitCount = 0;
  std::uint32_t compression = BI_RGB;
  std::int64_t stride = 0;  // bytes of one stored row, 4-byte aligned
  DibChannel red, green, blue;
  // Colours of the table entries as 0x00RRGGBB; entries past the table are
  // black, so every 8-bit index has a colour.
  std::array<std::uint32_t, 256> colors{};
  std::uint32_t colorCount = 0;
  // The same colours one channel at a time (blue, green, red): byte i of
  // channelBytes[c] is byte c of colors[i], for looking up many indices at
  // once.
  std::array<std::array<std::uint8_t, 256>, 3> channelBytes{};
  // 16 bits with colour masks: the colour of pixel value v is
  // byteColors[0][v & 255] | byteColors[1][v >> 8]. Taking a channel out
  // and widening it are ands, shifts and ors, which act on each bit alone,
  // so the colour is the or of what each byte gives.
  std::array<std::array<std::uint32_t, 256>, 2> byteColors{};
};

// Reads the BITMAPINFO at `info`: a 40-byte header followed by three colour
// masks when biCompression is BI_BITFIELDS, or a 108- or 124-byte header with
// the masks in its own fields; then the colour table of biClrUsed entries
// (2^biBitCount when 0), of which at most 2^biBitCount are read. False for
// what the platform refuses: biPlanes 0 (a run-length stream is drawn
// whatever its plane count), another header size, a depth other
// than 1, 4, 8, 16, 24 or 32, a compression other than BI_RGB, BI_RLE8 with 8 bits,
// BI_RLE4 with 4 bits or BI_BITFIELDS with 16 or 32 bits, a zero colour mask,
// a width or height that is 0, a negative width, a top-down run-length image,
// or pixels beyond kMaxSurfaceBytes.
bool ReadDibFormat(const std::uint8_t* info, DibFormat& format);

// Bytes of the stored rows (stride × height) of an uncompressed format.
std::uint64_t DibFormatImageBytes(const DibFormat& format);

// The colour (0x00RRGGBB) of each of `count` pixels of the uncompressed
// stored row `row`, written to out[0 .. count-1]; `row` holds at least the
// bytes of `count` pixels.
void DecodeDibRow(const DibFormat& format, const std::uint8_t* row, std::int64_t count, std::uint32_t* out);

// The same colours written as 24-bit pixels (blue, green, red) to
// out[0 .. 3*count-1], in one pass over the row.
void DecodeDibRowTo24(const DibFormat& format, const std::uint8_t* row, std::int64_t count,
                      std::uint8_t* out);

// Writes `count` colours (0x00RRGGBB) as pixels of the 16-bit (5-5-5),
// 24-bit or 32-bit (blue, green, red, 0) BI_RGB row `row`.
void EncodeDibRow(const DibFormat& format, const std::uint32_t* colors, std::int64_t count,
                  std::uint8_t* row);

// Whether EncodeDibRow can write this format.
bool CanEncodeDibFormat(const DibFormat& format);

// The layout of a 24-bit BI_RGB image of `width` × `height` pixels, bottom
// row first: how the device keeps its own pixels.
DibFormat Make24BitFormat(std::int64_t width, std::int64_t height);

}  // namespace malvedon
