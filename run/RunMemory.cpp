#include "run/RunMemory.h"

#include <algorithm>

#include "bitmap/MemoryBlock.h"
#include "platform/format/SizeArithmetic.h"
#include "platform/memory/AvailableMemory.h"

namespace malvedon {
namespace {

// Small tables and buffers of any run: the zlib state, the colour tables,
// the strings of the report.
constexpr std::uint64_t kFixedScratchBytes = std::uint64_t{4} << 20;
// Scratch for each column of the widest image: the filter's ring of rows,
// column and window sums (about 40 bytes), the labels of the changed
// regions (10), a row of the overlay and of its PNG stream (5).
constexpr std::uint64_t kScratchBytesPerColumn = 64;

bool ServedByKeptBlock(const MemoryAccount& account, std::uint64_t bytes) {
  return bytes >= kLargeBlockBytes && bytes == account.kept;
}

// The account at its peak while a block of `bytes` is allocated, and once
// it is.
std::uint64_t PeakWithBlock(const MemoryAccount& account, std::uint64_t bytes) {
  return ServedByKeptBlock(account, bytes) ? account.Total() : SaturatingAdd(account.Total(), bytes);
}

void TakeBlock(MemoryAccount& account, std::uint64_t bytes) {
  if (ServedByKeptBlock(account, bytes)) account.kept = 0;
  account.held = SaturatingAdd(account.held, bytes);
}

// A block of `bytes` given back: it is the kept block now.
void GiveBackBlock(MemoryAccount& account, std::uint64_t bytes) {
  account.held -= std::min(account.held, bytes);
  if (bytes >= kLargeBlockBytes) {
    // The block kept before goes back to the system.
    account.kept = bytes;
  } else {
    account.retained = SaturatingAdd(account.retained, bytes);
  }
}

// The account at its peak while a conversion runs, and once it has: the
// result held, the source the kept block.
bool TakesKeptBitmap(const MemoryAccount& account, const ConversionMemory& need) {
  return need.keptBitmapBytes != 0 && need.keptBitmapWidth == account.keptBitmapWidth &&
         need.keptBitmapHeight == account.keptBitmapHeight;
}

std::uint64_t PeakWithConversion(const MemoryAccount& account, const ConversionMemory& need) {
  const std::uint64_t bitmap = TakesKeptBitmap(account, need) ? 0 : need.keptBitmapBytes;
  return SaturatingAdd(SaturatingAdd(SaturatingAdd(account.Total(), need.freedBytes), bitmap), need.resultBytes);
}

void Convert(MemoryAccount& account, std::uint64_t sourceBytes, const ConversionMemory& need) {
  account.held = SaturatingAdd(account.held, need.resultBytes);
  GiveBackBlock(account, sourceBytes);
  account.retained = SaturatingAdd(account.retained, need.freedBytes);
  if (need.keptBitmapBytes != 0 && !TakesKeptBitmap(account, need)) {
    // A bitmap of another size: the one kept before stays with the heap.
    account.retained = SaturatingAdd(account.retained, need.keptBitmapBytes);
    account.keptBitmapWidth = need.keptBitmapWidth;
    account.keptBitmapHeight = need.keptBitmapHeight;
  }
}

}  // namespace

std::uint64_t MemoryAccount::Total() const {
  return SaturatingAdd(SaturatingAdd(SaturatingAdd(held, kept), retained), scratch);
}

bool RunMemory::Fits(std::uint64_t peak) {
  if (peak < kMemoryCheckFromBytes) return true;
  if (!room_) {
    // The process's use, which its room leaves out, holds what the run holds
    // now.
    const std::uint64_t holding = SaturatingAdd(SaturatingAdd(account_.held, account_.kept), account_.retained);
    room_ = SaturatingAdd(AvailableMemoryBytes(), holding);
  }
  if (peak <= *room_) return true;
  shortfall_ = MemoryShortfall{peak, *room_};
  return false;
}

bool RunMemory::AdmitPixelArray(const BITMAPINFOHEADER& header, std::uint64_t blockBytes) {
  const std::uint64_t width = header.biWidth < 0 ? 0 - static_cast<std::uint64_t>(std::int64_t{header.biWidth})
                                                 : static_cast<std::uint64_t>(header.biWidth);
  account_.scratch = std::max(account_.scratch,
                              SaturatingAdd(kFixedScratchBytes, SaturatingMultiply(kScratchBytesPerColumn, width)));
  const std::uint64_t bytes = BlockFootprint(blockBytes);
  if (!Fits(PeakWithBlock(account_, bytes))) return false;
  TakeBlock(account_, bytes);
  return true;
}

bool RunMemory::AdmitConversion(const DibBlock& source) {
  const ConversionMemory need = EstimateConversionMemory(source);
  if (need.resultBytes == 0) return true;  // not converted
  if (!Fits(PeakWithConversion(account_, need))) return false;
  Convert(account_, BlockFootprint(source.bytes.size()), need);
  return true;
}

bool RunMemory::AdmitBlock(std::uint64_t bytes) {
  const std::uint64_t footprint = BlockFootprint(bytes);
  if (!Fits(PeakWithBlock(account_, footprint))) return false;
  TakeBlock(account_, footprint);
  return true;
}

void RunMemory::BlockGivenBack(std::uint64_t bytes) { GiveBackBlock(account_, BlockFootprint(bytes)); }

bool RunMemory::AdmitHeap(std::uint64_t bytes) {
  if (!Fits(SaturatingAdd(account_.Total(), bytes))) return false;
  account_.retained = SaturatingAdd(account_.retained, bytes);
  return true;
}

}  // namespace malvedon
