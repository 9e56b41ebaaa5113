// Conversion through a device-dependent bitmap of the screen: the image is
// drawn into one under a palette and read back at 24 bits per pixel.
#pragma once

#include <optional>

#include "bitmap/DibBlock.h"
#include "platform/gdi/Gdi.h"

namespace malvedon {

// A device-dependent bitmap of the screen with the image of `block` drawn
// into it, while `palette` (when given) is selected and realized on the
// screen device context; the wait cursor shows meanwhile. The previous
// palette and cursor are back in place before returning. None when there is
// no block, it cannot be accessed, its pixels do not lie inside it, the
// screen context cannot be had, the palette cannot be selected or realized,
// or the platform makes no bitmap (for a format it refuses, among others).
HBITMAP MakeDeviceBitmap(const DibBlock* block, HPALETTE palette);

// A new block with a 40-byte header, 24 bits per pixel, BI_RGB, the width and
// the (positive) height the platform reports for `bitmap`, and its pixels
// read back bottom row first under `palette` (when given). None when there is
// no bitmap, the screen context, the palette selection or a block cannot be
// had, or no line is read back. The previous palette is back in place before
// returning.
std::optional<DibBlock> ReadBackDeviceBitmap(HBITMAP bitmap, HPALETTE palette);

// The image of `block` drawn into a device-dependent bitmap under `palette`
// and read back, as MakeDeviceBitmap and ReadBackDeviceBitmap do, with the
// wait cursor showing meanwhile; every bitmap made is deleted. An
// uncompressed palette or colour-mask image goes through a bitmap of a
// strip of its rows at a time, and so does a run-length image, each strip
// drawn from the part of the stream that reaches its rows: the same bytes
// with a small bitmap. None when a step fails.
std::optional<DibBlock> ConvertThroughDeviceBitmap(const DibBlock& block, HPALETTE palette);

// The same bytes, read back over the block's own memory when it is
// converted in strips, no 24-bit row is longer than a stored row (32 bits
// per pixel) and the block holds all 24-bit rows: no second image-sized
// block is made. On success the block is left empty and the block yielded
// holds its memory. On failure the block is as it was, except when a strip
// after the first fails on the way over its own memory: its pixels are then
// lost, while its header, colour masks and table are as they were.
std::optional<DibBlock> ConvertThroughDeviceBitmapInPlace(DibBlock& block, HPALETTE palette);

}  // namespace malvedon
