// What the tool accepts, in one table each: the bitmap header sizes and who
// takes them, the depths and compressions the drawing services draw, and the
// most pixels they draw. A new header version is one row here (and, if the
// reader takes it, its handling in the reader).
#pragma once

#include <cstdint>

#include "platform/format/DibWire.h"

namespace malvedon {

// A bitmap header size, and who takes it.
struct HeaderKind {
  std::uint32_t bytes;
  bool read;       // read from files (a core header is widened to 40 bytes)
  bool onRequest;  // read from files only when the reader is asked to: the
                   // later versions of the 40-byte header that the reader
                   // does not take by default, read as the 124-byte one
  bool kept;       // held by a block, and so described to the drawing services
  bool decoded;    // in a BITMAPINFO the screen device of our own decodes
  bool common;     // written by common programs that the reader does not take
                   // by default: saving with a 40-byte header is the way out
};

inline constexpr HeaderKind kHeaderKinds[] = {
    {kCoreHeaderBytes, true, false, false, false, false},  // BITMAPCOREHEADER, OS/2 1.x
    {kInfoHeaderBytes, true, false, true, true, false},    // BITMAPINFOHEADER
    {kV2HeaderBytes, false, true, true, true, true},       // BITMAPV2INFOHEADER
    {kV3HeaderBytes, false, true, true, true, true},       // BITMAPV3INFOHEADER
    {kOs2HeaderBytes, false, false, false, false, true},   // OS/2 2.x
    {kV4HeaderBytes, false, true, true, true, true},       // BITMAPV4HEADER
    {kV5HeaderBytes, true, false, true, true, false},      // BITMAPV5HEADER
};

// The row of a header of `bytes` bytes; none for a size no header has.
constexpr const HeaderKind* FindHeaderKind(std::uint32_t bytes) {
  for (const HeaderKind& k : kHeaderKinds) {
    if (k.bytes == bytes) return &k;
  }
  return nullptr;
}
// Whether the reader takes the header; `onRequestToo` when it is asked to
// take the headers read on request as well.
constexpr bool HeaderRead(std::uint32_t bytes, bool onRequestToo) {
  const HeaderKind* k = FindHeaderKind(bytes);
  return k != nullptr && (k->read || (onRequestToo && k->onRequest));
}
constexpr bool HeaderKept(std::uint32_t bytes) {
  const HeaderKind* k = FindHeaderKind(bytes);
  return k != nullptr && k->kept;
}
constexpr bool HeaderDecoded(std::uint32_t bytes) {
  const HeaderKind* k = FindHeaderKind(bytes);
  return k != nullptr && k->decoded;
}

// The depths and compressions the drawing services draw; JPEG and PNG
// payloads, alpha bit fields and anything else they refuse.
struct DrawnDepth {
  std::uint32_t compression;
  std::uint16_t bits;
};

inline constexpr DrawnDepth kDrawnDepths[] = {
    {BI_RGB, 1},  {BI_RGB, 4},  {BI_RGB, 8},  {BI_RGB, 16},       {BI_RGB, 24},
    {BI_RGB, 32}, {BI_RLE8, 8}, {BI_RLE4, 4}, {BI_BITFIELDS, 16}, {BI_BITFIELDS, 32},
};

constexpr bool DepthDrawn(std::uint16_t bits, std::uint32_t compression) {
  for (const DrawnDepth& d : kDrawnDepths) {
    if (d.compression == compression && d.bits == bits) return true;
  }
  return false;
}

// The most pixels one bitmap of the screen device of our own holds: it keeps
// 4 bytes a pixel, in at most 1 GiB.
inline constexpr std::uint64_t kMaxDrawnPixels = std::uint64_t{1} << 28;

}  // namespace malvedon
