// The memory of a run's large buffers, weighed before each is allocated
// against what the process may have (AvailableMemoryBytes), so that a run
// that cannot fit ends with its step's status and a reason instead of being
// ended by the system for taking too much.
#pragma once

#include <cstdint>
#include <optional>

#include "bitmap/BmpReader.h"
#include "convert/ConversionMemory.h"

namespace malvedon {

// A step that brings the run's memory to less than this is not weighed; a
// run all of whose steps stay below it never reads the system's figures.
inline constexpr std::uint64_t kMemoryCheckFromBytes = std::uint64_t{64} << 20;

// How far the run's memory has grown, counted as the process holds it, in
// bytes; an upper bound.
struct MemoryAccount {
  std::uint64_t held = 0;  // the blocks the run holds
  // The large block given back last, which the process keeps for the next
  // block of its length (MemoryBlock.h).
  std::uint64_t kept = 0;
  // What conversions and encodings gave back to the heap, which the process
  // keeps (MemoryReuse.h): counted as if it never served again.
  std::uint64_t retained = 0;
  // Of `retained`, the whole-image device bitmap that the device keeps for
  // the next one of its width and height.
  std::uint64_t keptBitmapWidth = 0;
  std::uint64_t keptBitmapHeight = 0;
  // The rows of scratch of the filter, the changed regions and the pictures,
  // and small tables, for the widest image so far.
  std::uint64_t scratch = 0;

  std::uint64_t Total() const;
};

// Why a step was not taken: the run's memory at its peak, and the most the
// process could have brought it to.
struct MemoryShortfall {
  std::uint64_t needed = 0;
  std::uint64_t available = 0;
};

// One run's memory. The run asks before each large step; a step that fits is
// counted as taken. The process's room is read at the first step weighed,
// and what the run held by then is added to it.
class RunMemory final : public PixelArrayGate {
 public:
  // Reading an image's pixel array into a block of `blockBytes`.
  bool AdmitPixelArray(const BITMAPINFOHEADER& header, std::uint64_t blockBytes) override;
  // Converting `source` to 24 bits per pixel.
  bool AdmitConversion(const DibBlock& source);
  // A block of `bytes` the run adds: a copy of an image, a picture.
  bool AdmitBlock(std::uint64_t bytes);
  void BlockGivenBack(std::uint64_t bytes);
  // Heap memory of `bytes` an encoding takes and gives back.
  bool AdmitHeap(std::uint64_t bytes);

  // The last step refused, if any.
  const std::optional<MemoryShortfall>& shortfall() const { return shortfall_; }

 private:
  bool Fits(std::uint64_t peak);

  MemoryAccount account_;
  std::optional<std::uint64_t> room_;
  std::optional<MemoryShortfall> shortfall_;
};

}  // namespace malvedon
