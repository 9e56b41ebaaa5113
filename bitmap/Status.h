// Status codes shared by every layer. Success is 0 or a non-negative measure;
// failures are small negative numbers, to which the run adds a step offset.
#pragma once

namespace malvedon {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusNoInput = -10;         // no image, or the file cannot be read
inline constexpr int kStatusNotAccessible = -9;    // block unusable, or a core header where a full one is needed
inline constexpr int kStatusNoFilterMemory = -9;   // no memory for the filter's working rows (reported as -9 too)
inline constexpr int kStatusNot24Bit = -8;         // not 24 bits per pixel
inline constexpr int kStatusConversionFailed = -7; // could not be brought to 24 bits per pixel
inline constexpr int kStatusSizesDiffer = -6;      // widths or heights differ
inline constexpr int kStatusNothingToCompare = -1000;

}  // namespace malvedon
