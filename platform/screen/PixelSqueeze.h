// Packing 4-byte pixels into 24-bit ones, the step beneath every 32-bit
// decode and every row of colours the screen device stores.
#pragma once

#include <cstdint>

namespace malvedon {

// Writes the first three bytes (blue, green, red) of each of `count` 4-byte
// pixels at `in` to `out` as 24-bit pixels: exactly 3 × count bytes, nothing
// past them. Uses the processor's byte shuffles or permutes where it has
// them.
void Squeeze32To24(const std::uint8_t* in, std::int64_t count, std::uint8_t* out);

// The same without them, on every processor. Squeeze32To24 gives these
// bytes.
void Squeeze32To24Portable(const std::uint8_t* in, std::int64_t count, std::uint8_t* out);

}  // namespace malvedon
