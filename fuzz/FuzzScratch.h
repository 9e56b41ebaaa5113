// A private scratch folder for the run target, which hands its input to the
// run as files named in the run's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace malvedon::fuzz {

// The folder, made on first use and kept for the life of the process.
const std::string& ScratchDir();

// Writes `size` bytes to the named file in the scratch folder and returns
// its path.
std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

// Removes the named file from the scratch folder, if it is there.
void RemoveScratchFile(const char* name);

}  // namespace malvedon::fuzz
