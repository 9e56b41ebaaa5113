/*
 * Allocates, copies and inspects packed bitmap blocks. The inspecting functions parse the header
 * afresh from the block's bytes on each call, so they hold no state, and Locate24BitPixels builds
 * on the offsets that LocateDibParts has checked.
 */
#include "bitmap/DibBlock.h"

#include "bitmap/Status.h"

#include <cstring>

namespace malvedon {

std::optional<DibBlock> NewDibBlock(std::uint64_t size) {
  DibBlock block;
  if (!AllocateZeroedBlock(block.bytes, size)) return std::nullopt;
  return block;
}

std::optional<DibBlock> DuplicateDibBlock(const DibBlock& block) {
  std::optional<DibBlock> copy = NewDibBlock(block.bytes.size());
  if (!copy) return std::nullopt;
  // An empty block may have a null data pointer, which memcpy must not be given.
  if (!block.bytes.empty()) std::memcpy(copy->bytes.data(), block.bytes.data(), block.bytes.size());
  return copy;
}

std::optional<DibParts> LocateDibParts(const DibBlock& block) {
  if (block.bytes.size() < kInfoHeaderBytes) return std::nullopt;
  DibParts parts;
  parts.header = ReadInfoHeader(block.bytes.data());
  parts.tableOffset = parts.header.biSize & 0xFFFFu;
  parts.pixelOffset = DibPixelOffset(parts.header);
  // Checked before the subtraction below, which is unsigned and would wrap. An offset equal to the
  // size passes and leaves 0 pixel bytes.
  if (parts.pixelOffset > block.bytes.size()) return std::nullopt;
  parts.pixelBytes = block.bytes.size() - parts.pixelOffset;
  return parts;
}

std::optional<BITMAPINFOHEADER> QueryDibHeader(const DibBlock& block) {
  if (block.bytes.size() < kInfoHeaderBytes) return std::nullopt;
  return CompleteDibHeader(ReadInfoHeader(block.bytes.data()));
}

int Locate24BitPixels(const DibBlock& block, Pixels24& out) {
  const std::optional<DibParts> parts = LocateDibParts(block);
  if (!parts || parts->header.biSize == kCoreHeaderBytes) return kStatusNotAccessible;
  if (parts->header.biBitCount != 24) return kStatusNot24Bit;
  out = Pixels24();
  out.offset = parts->pixelOffset;
  out.width = parts->header.biWidth;
  out.height = parts->header.biHeight;
  // An empty or negative size is still a success, with stride 0 and rowsFit false; leaving here
  // also keeps the division below from dividing by 0.
  if (out.width <= 0 || out.height <= 0) return kStatusOk;
  out.stride = static_cast<std::uint64_t>(DibRowBytes(24, out.width));
  // Dividing avoids an overflowing stride × height: with stride 16, 50 pixel bytes hold 3 rows, so
  // height 4 does not fit.
  out.rowsFit = parts->pixelBytes / out.stride >= static_cast<std::uint64_t>(out.height);
  return kStatusOk;
}

}  // namespace malvedon
