#include "TestImages.h"

#include "bitmap/CreateBlankDib.h"

namespace malvedon::test {

Image MakeImage(int width, int height, const std::function<std::uint8_t(std::size_t)>& byte) {
  Image image = CreateBlankDib(width, height);
  for (std::size_t i = kInfoHeaderBytes; i < image->bytes.size(); ++i) image->bytes[i] = byte(i - kInfoHeaderBytes);
  return image;
}

Image MakeFilledImage(int width, int height, std::uint8_t value) {
  return MakeImage(width, height, [value](std::size_t) { return value; });
}

std::uint8_t* PixelAt(DibBlock& block, int x, int y) {
  const BITMAPINFOHEADER h = ReadInfoHeader(block.bytes.data());
  const auto stride = static_cast<std::size_t>(DibRowBytes(24, h.biWidth));
  return block.bytes.data() + kInfoHeaderBytes + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x);
}

}  // namespace malvedon::test
