#include "compare/ChangedRegions.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bitmap/Status.h"

namespace malvedon {
namespace {

// What a group gathered so far; merged into the surviving group when two
// groups turn out to touch.
struct GroupStats {
  std::int64_t left = 0, right = 0, top = 0, bottom = 0;
  std::uint64_t pixels = 0;
  int largest = 0;
};

// Groups of changed pixels, found one row at a time: each changed pixel
// joins the groups of the changed pixels left of it and in the three above
// it; groups that meet are merged (union-find over provisional labels).
struct Grouping {
  std::vector<std::uint32_t> parent{0};  // label 0: no group
  std::vector<GroupStats> stats{GroupStats{}};

  std::uint32_t Find(std::uint32_t label) {
    while (parent[label] != label) {
      parent[label] = parent[parent[label]];
      label = parent[label];
    }
    return label;
  }

  // The root of the merged group.
  std::uint32_t Merge(std::uint32_t a, std::uint32_t b) {
    if (a == b) return a;
    if (a > b) std::swap(a, b);  // the older label survives
    parent[b] = a;
    GroupStats& into = stats[a];
    const GroupStats& from = stats[b];
    // The older group started no lower, so its top stays.
    into.left = std::min(into.left, from.left);
    into.right = std::max(into.right, from.right);
    into.bottom = std::max(into.bottom, from.bottom);
    into.pixels += from.pixels;
    into.largest = std::max(into.largest, from.largest);
    return a;
  }

  std::uint32_t Start(std::int64_t x, std::int64_t y) {
    const auto label = static_cast<std::uint32_t>(parent.size());
    parent.push_back(label);
    stats.push_back(GroupStats{x, x, y, y, 0, 0});
    return label;
  }
};

// Pixels looked at together: a run of them that cannot hold a change (most
// of a typical image) is passed over with one vectorised test.
constexpr std::size_t kChunkPixels = 32;

// True when none of the `n` pixels from x on in stored row `stored` can
// measure more than `tolerance`: a difference image whose bytes are all at
// most tolerance / 3, or two images whose bytes are equal.
bool ChunkUnchanged(const ChangeRows& rows, std::uint64_t stored, std::size_t x, std::size_t n, int tolerance) {
  const std::uint8_t* a = rows.rows[0] + stored * rows.stride + 3 * x;
  if (rows.raw) return std::memcmp(a, rows.rows[1] + stored * rows.stride + 3 * x, 3 * n) == 0;
  std::uint8_t highest = 0;
  for (std::size_t k = 0; k < 3 * n; ++k) highest = std::max(highest, a[k]);
  return 3 * int{highest} <= tolerance;
}

}  // namespace

std::optional<ChangeRows> LocateChangeRows(const ChangeMeasure& measure) {
  const DibBlock* images[2] = {measure.difference, nullptr};
  ChangeRows rows;
  if (!measure.difference) {
    images[0] = measure.first;
    images[1] = measure.second;
    rows.raw = true;
    if (!images[0] || !images[1]) return std::nullopt;
  }
  for (int i = 0; i < (rows.raw ? 2 : 1); ++i) {
    Pixels24 p;
    if (Locate24BitPixels(*images[i], p) != kStatusOk || !p.rowsFit) return std::nullopt;
    if (i == 1 && (p.width != rows.width || p.height != rows.height)) return std::nullopt;
    rows.width = p.width;
    rows.height = p.height;
    rows.stride = p.stride;
    rows.rows[i] = images[i]->bytes.data() + p.offset;
  }
  return rows;
}

void ReadChangeRow(const ChangeRows& rows, std::int64_t y, std::uint16_t* out) {
  ReadChangeMeasures(rows, y, 0, static_cast<std::size_t>(rows.width), out);
}

void ReadChangeMeasures(const ChangeRows& rows, std::int64_t y, std::size_t x0, std::size_t width,
                        std::uint16_t* out) {
  const std::uint64_t stored = static_cast<std::uint64_t>(rows.height - 1 - y);
  const std::uint8_t* a = rows.rows[0] + stored * rows.stride + 3 * x0;
  if (!rows.raw) {
    for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint16_t>(a[3 * x] + a[3 * x + 1] + a[3 * x + 2]);
    return;
  }
  const std::uint8_t* b = rows.rows[1] + stored * rows.stride + 3 * x0;
  for (std::size_t k = 0; k < 3 * width; k += 3) {
    out[k / 3] = static_cast<std::uint16_t>((a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]) +
                                            (a[k + 1] > b[k + 1] ? a[k + 1] - b[k + 1] : b[k + 1] - a[k + 1]) +
                                            (a[k + 2] > b[k + 2] ? a[k + 2] - b[k + 2] : b[k + 2] - a[k + 2]));
  }
}

std::optional<ChangedAreas> FindChangedAreas(const ChangeMeasure& measure, int tolerance) {
  const std::optional<ChangeRows> rows = LocateChangeRows(measure);
  if (!rows) return std::nullopt;
  const auto width = static_cast<std::size_t>(rows->width);
  std::vector<std::uint16_t> row;
  std::vector<std::uint32_t> above, current;
  Grouping groups;
  try {
    row.resize(width);
    // One label of room either side, so that the neighbours need no test.
    above.assign(width + 2, 0);
    current.assign(width + 2, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  try {
    for (std::int64_t y = 0; y < rows->height; ++y) {
      const auto stored = static_cast<std::uint64_t>(rows->height - 1 - y);
      for (std::size_t x = 0; x < width; ++x) {
        if (x % kChunkPixels == 0) {
          const std::size_t n = std::min(kChunkPixels, width - x);
          if (ChunkUnchanged(*rows, stored, x, n, tolerance)) {
            std::fill_n(current.begin() + static_cast<std::ptrdiff_t>(x + 1), n, 0u);
            x += n - 1;
            continue;
          }
          ReadChangeMeasures(*rows, y, x, n, row.data() + x);
        }
        const int m = row[x];
        if (m <= tolerance) {
          current[x + 1] = 0;
          continue;
        }
        std::uint32_t label = 0;
        for (const std::uint32_t n : {current[x], above[x], above[x + 1], above[x + 2]}) {
          if (n == 0) continue;
          const std::uint32_t root = groups.Find(n);
          label = label == 0 ? root : groups.Merge(label, root);
        }
        const auto px = static_cast<std::int64_t>(x);
        if (label == 0) label = groups.Start(px, y);
        current[x + 1] = label;
        GroupStats& s = groups.stats[label];
        s.left = std::min(s.left, px);
        s.right = std::max(s.right, px);
        s.bottom = std::max(s.bottom, y);
        s.pixels += 1;
        s.largest = std::max(s.largest, m);
      }
      std::swap(above, current);
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  ChangedAreas areas;
  for (std::uint32_t label = 1; label < groups.parent.size(); ++label) {
    if (groups.parent[label] != label) continue;
    const GroupStats& s = groups.stats[label];
    areas.regions.push_back(
        ChangedRegion{PixelBox{s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1}, s.pixels, s.largest});
  }
  std::sort(areas.regions.begin(), areas.regions.end(), [](const ChangedRegion& a, const ChangedRegion& b) {
    if (a.pixels != b.pixels) return a.pixels > b.pixels;
    if (a.box.y != b.box.y) return a.box.y < b.box.y;
    return a.box.x < b.box.x;
  });
  if (!areas.regions.empty()) {
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;
    for (const ChangedRegion& r : areas.regions) {
      left = std::min(left, r.box.x);
      top = std::min(top, r.box.y);
      right = std::max(right, r.box.x + r.box.width - 1);
      bottom = std::max(bottom, r.box.y + r.box.height - 1);
    }
    areas.bounds = PixelBox{left, top, right - left + 1, bottom - top + 1};
  }
  return areas;
}

}  // namespace malvedon
