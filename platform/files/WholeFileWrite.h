// Writing a file whole or not at all. What a name stands for decides how:
// - a plain file (or none yet) gets a temporary file in its folder, which
//   replaces it only once it is complete; the replaced file's permission
//   bits are kept, and so are its owner and its group, each where the
//   process may set it (a member of the file's group who may not give the
//   file away still keeps the group);
// - a symbolic link is followed, and the file it names is written that way;
// - a file that cannot be replaced (several hard links, a rename the system
//   refuses, a folder that cannot hold a temporary file) is written in place,
//   but only after the space for the whole content is reserved (or, where
//   the file system cannot reserve it, found free) and the file size limit
//   is checked, so that it is not cut short; a write that still fails part
//   way leaves it damaged, and says so;
// - a FIFO, a device or any other file that is not a plain file is written
//   through: opened for writing, never replaced;
// - a folder, or a file the user may not write, is left alone; so is, on
//   Windows, a file another program holds open or mapped in a way that
//   stops it being replaced or written whole.
// The temporary file is made and renamed relative to the folder, so that a
// name of any length the system takes for the target is replaced this way.
// While a temporary file exists, an interrupt, termination or hang-up signal
// first removes it and then takes its usual effect; a file size limit makes
// the write fail instead of ending the process. Temporary files are named
// ".malvedon-" and six letters or digits, so that one left behind (after the
// process is killed outright) shows whose it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/format/SizeArithmetic.h"

namespace malvedon {

struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
};

// The bytes of all parts together, saturated at the top of the range.
inline std::uint64_t TotalBytes(std::span<const ByteSpan> parts) {
  std::uint64_t total = 0;
  for (const ByteSpan& part : parts) total = SaturatingAdd(total, part.size);
  return total;
}

// What a write left the file holding.
enum class WriteOutcome {
  kWritten,    // the new content, whole
  kUntouched,  // what it held before (nothing, when there was no file)
  kDamaged,    // neither: the write failed part way, after some of the old
               // content was already overwritten (or a pipe or device was
               // given part of the new)
};

// Writes `parts`, one after another, as the whole content of `name`, and
// says what `name` holds afterwards. Unless it is kWritten, `reason` says why
// the write failed, in the system's words (for example "No such file or
// directory").
WriteOutcome WriteWholeFile(const std::string& name, std::span<const ByteSpan> parts, std::string& reason);

}  // namespace malvedon
