// What the screen device of our own lets tests see and steer: the objects
// alive, what was made, and failures on demand.
#pragma once

#include <cstdint>

#include "platform/format/AcceptedFormats.h"

namespace malvedon {

struct ScreenDeviceCounts {
  // Alive now.
  // Memory device contexts, and the screen's once for every GetDC not yet
  // released.
  std::uint64_t deviceContexts = 0;
  std::uint64_t bitmaps = 0;         // DIB sections and device-dependent bitmaps
  std::uint64_t palettes = 0;
  // Made since the last ResetScreenDeviceTallies.
  std::uint64_t dibSectionsMade = 0;
  std::uint64_t deviceBitmapsMade = 0;
  std::uint64_t palettesSelected = 0;  // SelectPalette of a palette of our own
  std::uint64_t palettesRealized = 0;  // RealizePalette with such a palette selected
};

ScreenDeviceCounts CountScreenDeviceObjects();
void ResetScreenDeviceTallies();

// Makes the n-th call from now on that can fail (GetDC, CreateCompatibleDC,
// CreateDIBSection, SelectObject, BitBlt, CreateDIBitmap, GetDIBits,
// GetObjectA, CreatePalette, RealizePalette, and SelectPalette unless it
// puts back the palette every context starts with, which cannot fail) fail,
// 1 being the next; 0 switches failure injection off. Returns the number of
// such calls made since the last call.
std::uint64_t FailNthScreenDeviceCall(std::uint64_t n);

// Largest pixel store the device makes for one bitmap by default. Bigger
// requests fail as if display memory were short.
inline constexpr std::uint64_t kMaxSurfaceBytes = 4 * kMaxDrawnPixels;

// The limit in force: kMaxSurfaceBytes unless SetMaxSurfaceBytes changed it.
std::uint64_t MaxSurfaceBytes();

// Sets the largest pixel store the device makes for one bitmap and returns
// the previous limit. Fuzzing lowers it, as it lowers the block limit, to
// keep every input fast.
std::uint64_t SetMaxSurfaceBytes(std::uint64_t limit);

}  // namespace malvedon
