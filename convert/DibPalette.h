// Choosing the logical palette an image is rendered and read back under: its
// own colour table, a popularity palette from a 5-6-5 colour histogram, or a
// fixed halftone palette.
//
// Palettes are first built as LOGPALETTE bytes (u16 palVersion 0x300, u16
// palNumEntries, then that many PALETTEENTRYs: red, green, blue, flags 0), so
// that their content can be checked without a screen device; BuildDibPalette
// then hands those bytes to CreatePalette.
#pragma once

#include <cstdint>

#include "bitmap/DibLayout.h"
#include "bitmap/MemoryBlock.h"
#include "platform/gdi/Gdi.h"

namespace malvedon {

inline constexpr std::uint64_t kLogPaletteHeaderBytes = 4;  // palVersion, palNumEntries
inline constexpr std::uint32_t kPopularColorCount = 256;

// Shown when a colour-mask image's masks are not single runs of bits.
inline constexpr const char* kStrangeMasksText =
    "These DWORD masks look strange!\n\nI'm going to substitute a halftone palette.";
inline constexpr const char* kStrangeMasksCaption = "Problem?";

// Which palette BuildDibLogPalette made.
enum class DibPaletteKind {
  kNone,        // no palette: see BuildDibLogPalette
  kColorTable,  // the image's own colour table
  kPopularity,  // the 256 most frequent colours of a 16-, 24- or 32-bit image
  kHalftone,    // the fixed halftone palette
};

// What a conversion's palette was, for the run's report.
struct PaletteChoice {
  DibPaletteKind kind = DibPaletteKind::kNone;
  bool masksWithGaps = false;  // the halftone palette stood in for masks that are not runs of bits
};

// Makes `logPalette` the LOGPALETTE of the `n` RGBQUAD entries (blue, green,
// red, reserved) at `entries`, in their order, with flags 0; the reserved
// bytes are ignored. False, with `logPalette` empty, when `n` is above 65535
// or its memory cannot be allocated.
bool PaletteFromColorTable(const std::uint8_t* entries, std::uint32_t n, ByteBuffer& logPalette);

// Makes `logPalette` the fixed 256-entry halftone palette: entry i has red
// (i mod 8) × 32, green ((i / 8) mod 8) × 32, blue (i / 64) × 64. False, with
// `logPalette` empty, when its memory cannot be allocated.
bool MakeHalftonePalette(ByteBuffer& logPalette);

// Builds into `logPalette` the palette for the packed DIB starting at
// `block` (`blockBytes` long), and records DibColorCount in its biClrUsed
// (unless the header is a core header or shorter than 40 bytes).
//
// - An image with colour entries gets its own table, which starts right after
//   the header (after the three masks when BI_BITFIELDS). A table that does
//   not fit in the block gives none.
// - A 16- or 32-bit image without entries gets a popularity palette counted
//   with the three masks after the header (red, green, blue), each narrowed
//   to its top 8 bits. Every pixel of height × width (width rounded up to
//   even at 16 bits, so the padding pixel of odd-width rows counts too) is
//   read from the pixel area as one little-endian value; when the block ends
//   early only the whole pixels present are counted. Masks that do not fit
//   in the block give none. When a mask is not one run of bits, a message
//   box says so and the halftone palette is used instead.
// - A 24-bit image without entries gets a popularity palette of its
//   width × height pixels in 4-byte-aligned rows; when the block ends early
//   only the whole pixels present are counted.
// - When the histogram cannot be allocated, the halftone palette is used.
//
// None, with `logPalette` empty, for no block, a block shorter than a
// header, a core header, another depth without colour entries, or when the
// LOGPALETTE memory cannot be allocated. Popularity palettes have 256
// entries: the colours of the most frequent 5-6-5 codes (see
// PickPopularColors), filled up with the colours of empty bins.
// `choice`, when given, records the kind and why a halftone palette was used.
DibPaletteKind BuildDibLogPalette(std::uint8_t* block, std::uint64_t blockBytes,
                                  ByteBuffer& logPalette, PaletteChoice* choice = nullptr);

// The palette for the packed DIB starting at `block` (`blockBytes` long):
// the LOGPALETTE that BuildDibLogPalette makes, created with CreatePalette.
// Records DibColorCount in the block's biClrUsed. None when
// BuildDibLogPalette makes none or CreatePalette fails. `choice` as there.
HPALETTE BuildDibPalette(std::uint8_t* block, std::uint64_t blockBytes, PaletteChoice* choice = nullptr);

}  // namespace malvedon
