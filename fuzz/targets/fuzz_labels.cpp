// The map's label layout, fed boxes as the map panel makes them (finite, sizes
// of at least zero) and, now and then, ones that are not numbers. Labels keep
// their x and only move down; the first never moves; no two finite labels
// overlap afterwards; and where every label is at least a line tall, the
// result is that of the plain rule: move a label below any earlier one it
// overlaps until it overlaps none.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_check.hpp"
#include "map/map_view.hpp"

namespace {

bool overlap(const LabelBox& a, const LabelBox& b) {
  return a.at.x < b.at.x + b.size.x && b.at.x < a.at.x + a.size.x && a.at.y < b.at.y + b.size.y &&
         b.at.y < a.at.y + a.size.y;
}

bool finite(const LabelBox& b) {
  return std::isfinite(b.at.x) && std::isfinite(b.at.y) && std::isfinite(b.size.x) && std::isfinite(b.size.y);
}

// The rule in its plainest form: slow, but obviously what it says.
void plain_rule(std::vector<LabelBox>& labels, float line_height) {
  for (std::size_t i = 1; i < labels.size(); ++i) {
    for (bool moved = true; moved;) {
      moved = false;
      for (std::size_t j = 0; j < i; ++j) {
        if (!overlap(labels[i], labels[j])) continue;
        labels[i].at.y = labels[j].at.y + std::max(line_height, labels[j].size.y);
        moved = true;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // One byte picks the line height; then 8 bytes a box: x, y, width, height as
  // 16-bit numbers in quarter pixels. A 0xFFFF coordinate stands for NaN.
  const float line_height = 8.0f + static_cast<float>(data[0] % 16);
  std::vector<LabelBox> labels;
  bool all_finite = true;
  for (std::size_t at = 1; at + 8 <= size && labels.size() < 256; at += 8) {
    float v[4];
    for (int k = 0; k < 4; ++k) {
      std::uint16_t raw = 0;
      std::memcpy(&raw, data + at + 2 * k, 2);
      const bool position = k < 2;
      v[k] = raw == 0xFFFF ? std::numeric_limits<float>::quiet_NaN()
             : position    ? (static_cast<float>(raw) - 32768.0f) / 4.0f
                           : static_cast<float>(raw % 2048) / 4.0f;
    }
    labels.push_back({{v[0], v[1]}, {v[2], v[3]}});
    all_finite = all_finite && finite(labels.back());
  }
  const std::vector<LabelBox> before = labels;
  separate_labels(labels, line_height);

  FUZZ_CHECK(labels.size() == before.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (!finite(before[i])) continue;
    FUZZ_CHECK(labels[i].at.x == before[i].at.x);
    FUZZ_CHECK(labels[i].at.y >= before[i].at.y);
    FUZZ_CHECK(labels[i].size.x == before[i].size.x && labels[i].size.y == before[i].size.y);
    for (std::size_t j = 0; j < i; ++j) {
      if (finite(before[j])) FUZZ_CHECK(!overlap(labels[i], labels[j]));
    }
  }
  if (!labels.empty() && finite(before[0])) FUZZ_CHECK(labels[0].at.y == before[0].at.y);

  bool line_tall = all_finite;
  for (const LabelBox& b : before) line_tall = line_tall && b.size.y >= line_height;
  if (line_tall) {
    std::vector<LabelBox> expected = before;
    plain_rule(expected, line_height);
    for (std::size_t i = 0; i < labels.size(); ++i) FUZZ_CHECK(labels[i].at.y == expected[i].at.y);
  }
  return 0;
}
