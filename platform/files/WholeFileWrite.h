// Writing a file whole or not at all. What a name stands for decides how:
// - a plain file (or none yet) gets a temporary file in its folder, which
//   replaces it only once it is complete; the replaced file's permission
//   bits (and owner and group, where the process may set them) are kept;
// - a symbolic link is followed, and the file it names is written that way;
// - a file that cannot be replaced (several hard links, a rename the system
//   refuses, a folder that cannot hold a temporary file) is written in place,
//   but only after the space for the whole content is reserved and the file
//   size limit is checked, so that it is not cut short;
// - a FIFO, a device or any other file that is not a plain file is written
//   through: opened for writing, never replaced;
// - a folder, or a file the user may not write, is left alone.
// While a temporary file exists, an interrupt, termination or hang-up signal
// first removes it and then takes its usual effect; a file size limit makes
// the write fail instead of ending the process. Temporary files are named
// ".malvedon-" and six letters or digits, so that one left behind (after the
// process is killed outright) shows whose it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace malvedon {

struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
};

// Writes `parts`, one after another, as the whole content of `name`. Returns
// true when it was written. Otherwise returns false, `reason` says why in the
// system's words (for example "No such file or directory"), and `name` holds
// what it held before, unless it is not a plain file and was written through.
bool WriteWholeFile(const std::string& name, std::span<const ByteSpan> parts, std::string& reason);

// A last part whose bytes are still being made while the file is written:
// `bytes` is where all of them lie, and `make(context, wanted)` makes at
// least the first `wanted` of them final (`wanted` is never more than there
// are) and returns how many are final from the start. Final bytes stay as
// they are, so that the part can be written again from its start.
struct MadePart {
  ByteSpan bytes;
  std::uint64_t (*make)(void* context, std::uint64_t wanted) = nullptr;
  void* context = nullptr;
};

// WriteWholeFile with `made` written after `parts`, a chunk at a time as
// its bytes become final, so that each chunk is written while it is still
// in the processor's caches.
bool WriteWholeFile(const std::string& name, std::span<const ByteSpan> parts, const MadePart& made,
                    std::string& reason);

}  // namespace malvedon
