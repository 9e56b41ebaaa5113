// Draws the two sample images, before.bmp and after.bmp: a small country
// scene (sky, sun, clouds, hills, a house and a tree), and the same scene a
// little later, with a lit window, a cloud that has drifted and a bird.
//
// Usage: make_examples [folder]   (default: the current folder)
//
// Only integer arithmetic is used, so every machine draws the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bitmap/BmpWriter.h"
#include "bitmap/CreateBlankDib.h"
#include "bitmap/DibBlock.h"

namespace malvedon {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

struct Colour {
  int red, green, blue;
};

// a + (b - a) × t / 256, per channel.
Colour Blend(Colour a, Colour b, int t) {
  return {a.red + (b.red - a.red) * t / 256, a.green + (b.green - a.green) * t / 256,
          a.blue + (b.blue - a.blue) * t / 256};
}

Colour Shade(Colour c, int delta) { return {c.red + delta, c.green + delta, c.blue + delta}; }

// A small, fixed pseudo-random value 0..15 for texture.
int Noise(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h & 15u);
}

bool InCircle(int x, int y, int cx, int cy, int r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Height of a ridge of parabolic bumps (centre, half width, height) at x.
int Ridge(int x, const int (*bumps)[3], int count) {
  int best = 0;
  for (int i = 0; i < count; ++i) {
    const int d = x - bumps[i][0], w = bumps[i][1];
    if (d > -w && d < w) best = std::max(best, bumps[i][2] * (w * w - d * d) / (w * w));
  }
  return best;
}

struct Scene {
  int cloudX;      // centre of the second cloud
  bool windowLit;  // the right-hand window
  bool bird;
};

bool InCloud(int x, int y, int cx, int cy) {
  if (y > cy + 6) return false;  // flat underside
  return InCircle(x, y, cx - 12, cy + 1, 8) || InCircle(x, y, cx, cy - 4, 11) ||
         InCircle(x, y, cx + 12, cy + 1, 8) || InCircle(x, y, cx + 4, cy + 2, 9);
}

Colour Pixel(const Scene& scene, int x, int y) {
  static const int kFarHills[][3] = {{20, 60, 22}, {95, 55, 14}, {175, 50, 26}};
  static const int kNearHills[][3] = {{-10, 80, 18}, {130, 90, 12}, {215, 60, 20}};
  const int farTop = 100 - Ridge(x, kFarHills, 3);
  const int nearTop = 122 - Ridge(x, kNearHills, 3);

  // Sky, lighter towards the horizon, with the sun's glow.
  Colour c = Blend({40, 90, 170}, {175, 210, 238}, std::min(256, y * 256 / 100));
  const int sunX = 160, sunY = 28;
  const int d2 = (x - sunX) * (x - sunX) + (y - sunY) * (y - sunY);
  if (d2 <= 11 * 11) {
    c = {255, 238, 160};
  } else if (d2 <= 26 * 26) {
    c = Blend(c, {255, 236, 190}, (26 * 26 - d2) * 200 / (26 * 26 - 11 * 11));
  }
  // Clouds, greyer towards their flat undersides.
  if (InCloud(x, y, 48, 30)) c = Shade({244, 246, 250}, -std::max(0, y - 30) * 3);
  if (InCloud(x, y, scene.cloudX, 48)) c = Shade({244, 246, 250}, -std::max(0, y - 48) * 3);

  if (scene.bird) {
    // Two wings rising from the body and drooping at their tips.
    const int dx = std::abs(x - 72), dy = y - 40;
    const int wing = dx <= 3 ? -dx : -3 + (dx - 3) / 2;
    if (dx <= 7 && (dy == wing || dy == wing + 1 || (dx == 0 && dy == 2))) c = {35, 35, 45};
  }

  if (y >= farTop) c = Shade({96, 140, 118}, Noise(x, y) / 4 - (y - farTop) / 3);
  if (y >= nearTop) c = Shade({78, 152, 62}, Noise(x, y) - 8 - (y - nearTop) / 2);

  // A path from the door to the bottom edge, widening as it comes closer.
  const int pathHalf = 5 + (y - 120) / 3;
  if (y >= 120 && x >= 95 - pathHalf && x <= 95 + pathHalf) c = Shade({196, 174, 134}, Noise(x, y) / 2 - 4);

  // The house: walls, roof, chimney, door and two windows.
  if (x >= 70 && x < 120 && y >= 82 && y < 121) c = Shade({226, 206, 168}, (y % 6 == 0) ? -10 : 0);
  if (y >= 62 && y < 82 && (x - 95) * 20 <= (y - 62) * 31 && (95 - x) * 20 <= (y - 62) * 31)
    c = Shade({152, 62, 46}, (y % 4 == 0) ? -18 : 0);
  if (x >= 107 && x < 114 && y >= 60 && y < 74) c = {118, 70, 60};
  if (x >= 90 && x < 100 && y >= 101 && y < 121) c = (x == 97 && y == 111) ? Colour{220, 190, 60} : Colour{104, 62, 36};
  for (const int left : {76, 104}) {
    if (x >= left && x < left + 11 && y >= 89 && y < 100) {
      const bool frame = x == left || x == left + 10 || y == 89 || y == 99 || x == left + 5 || y == 94;
      const bool lit = scene.windowLit && left == 104;
      c = frame ? Colour{245, 245, 240} : lit ? Colour{252, 214, 104} : Colour{46, 64, 96};
    }
  }

  // The tree: a trunk and a crown of three circles, lit from the upper left.
  if (x >= 150 && x < 157 && y >= 92 && y < 126) c = Shade({96, 66, 40}, x == 150 ? 16 : 0);
  const int crowns[][3] = {{153, 80, 17}, {142, 90, 12}, {165, 90, 12}};
  for (const auto& crown : crowns) {
    if (InCircle(x, y, crown[0], crown[1], crown[2])) {
      const int towardsLight = -((x - crown[0]) + (y - crown[1])) * 16 / crown[2];
      c = Shade({42, 112, 46}, towardsLight + Noise(x, y) / 2 - 4);
    }
  }
  return c;
}

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::min(255, std::max(0, v))); }

// Draws the scene and writes it as a 24-bit BMP file; true when written.
bool WriteScene(const Scene& scene, const std::string& name) {
  const std::uint64_t stride = static_cast<std::uint64_t>(DibRowBytes(24, kWidth));
  std::optional<DibBlock> block = NewDibBlock(kInfoHeaderBytes + stride * kHeight);
  if (!block) return false;
  BITMAPINFOHEADER h = Make24BitInfoHeader(kWidth, kHeight, static_cast<std::uint32_t>(stride * kHeight));
  h.biXPelsPerMeter = 2835;  // 72 dots per inch
  h.biYPelsPerMeter = 2835;
  WriteInfoHeader(block->bytes.data(), h);
  std::uint8_t* pixels = block->bytes.data() + kInfoHeaderBytes;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = pixels + stride * static_cast<std::uint64_t>(kHeight - 1 - y);  // bottom row first
    for (int x = 0; x < kWidth; ++x) {
      const Colour c = Pixel(scene, x, y);
      row[3 * x] = Clamp(c.blue);
      row[3 * x + 1] = Clamp(c.green);
      row[3 * x + 2] = Clamp(c.red);
    }
  }
  return SaveBmpFile(name, &*block) == 1;
}

}  // namespace
}  // namespace malvedon

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string();
  const bool written =
      malvedon::WriteScene({110, false, false}, folder + "before.bmp") &&
      malvedon::WriteScene({124, true, true}, folder + "after.bmp");
  if (!written) std::fprintf(stderr, "make_examples: cannot write into '%s'\n", folder.c_str());
  return written ? EXIT_SUCCESS : EXIT_FAILURE;
}
