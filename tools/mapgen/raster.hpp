#pragma once
// Images and anti-aliased shapes for the generator. Shapes are stamped into
// coverage masks with max(), so overlapping pieces of one stroke never darken
// their joints; a mask is then composited in one colour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mapgen {

struct Color {
  float r = 0, g = 0, b = 0;
};

// Straight-alpha RGBA, 8 bits a channel.
struct Image {
  int size = 0;
  std::vector<std::uint8_t> px;
  explicit Image(int n) : size(n), px(static_cast<std::size_t>(n) * n * 4, 0) {}

  // Source-over with straight alpha.
  void over(int x, int y, Color c, float a) {
    if (a <= 0.0f || x < 0 || y < 0 || x >= size || y >= size) return;
    std::uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
    const float da = p[3] / 255.0f;
    const float oa = a + da * (1.0f - a);
    const float k = da * (1.0f - a);
    auto ch = [&](float src, std::uint8_t dst) {
      const float v = (src * a + dst * k) / oa;
      return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    p[0] = ch(c.r, p[0]);
    p[1] = ch(c.g, p[1]);
    p[2] = ch(c.b, p[2]);
    p[3] = static_cast<std::uint8_t>(std::clamp(oa * 255.0f + 0.5f, 0.0f, 255.0f));
  }
};

struct Mask {
  int size = 0;
  std::vector<std::uint8_t> v;
  explicit Mask(int n) : size(n), v(static_cast<std::size_t>(n) * n, 0) {}
  std::uint8_t& at(int x, int y) { return v[static_cast<std::size_t>(y) * size + x]; }
  std::uint8_t get(int x, int y) const {
    if (x < 0 || y < 0 || x >= size || y >= size) return 0;
    return v[static_cast<std::size_t>(y) * size + x];
  }
  void stamp(int x, int y, float coverage) {
    if (x < 0 || y < 0 || x >= size || y >= size || coverage <= 0.0f) return;
    const auto c = static_cast<std::uint8_t>(std::min(coverage, 1.0f) * 255.0f + 0.5f);
    std::uint8_t& d = at(x, y);
    d = std::max(d, c);
  }
};

// Segment with round ends, radius r, soft 1-pixel edge.
inline void stamp_capsule(Mask& m, float x0, float y0, float x1, float y1, float r) {
  const int minx = static_cast<int>(std::floor(std::min(x0, x1) - r - 1));
  const int maxx = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
  const int miny = static_cast<int>(std::floor(std::min(y0, y1) - r - 1));
  const int maxy = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float len2 = dx * dx + dy * dy;
  for (int y = std::max(miny, 0); y <= std::min(maxy, m.size - 1); ++y) {
    for (int x = std::max(minx, 0); x <= std::min(maxx, m.size - 1); ++x) {
      const float px = x + 0.5f - x0;
      const float py = y + 0.5f - y0;
      const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
      const float ex = px - t * dx;
      const float ey = py - t * dy;
      const float d = std::sqrt(ex * ex + ey * ey);
      m.stamp(x, y, r + 0.5f - d);
    }
  }
}

inline void stamp_disc(Mask& m, float cx, float cy, float r) { stamp_capsule(m, cx, cy, cx, cy, r); }

// Rectangle centred at (cx, cy), half sizes (hx, hy), turned by angle; soft edge.
inline void stamp_box(Mask& m, float cx, float cy, float hx, float hy, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float reach = std::sqrt(hx * hx + hy * hy) + 1.0f;
  for (int y = std::max(0, static_cast<int>(cy - reach)); y <= std::min(m.size - 1, static_cast<int>(cy + reach)); ++y) {
    for (int x = std::max(0, static_cast<int>(cx - reach)); x <= std::min(m.size - 1, static_cast<int>(cx + reach)); ++x) {
      const float px = x + 0.5f - cx;
      const float py = y + 0.5f - cy;
      const float u = std::fabs(px * c + py * s);
      const float v = std::fabs(-px * s + py * c);
      const float cover = std::min(hx + 0.5f - u, hy + 0.5f - v);
      m.stamp(x, y, cover);
    }
  }
}

// Composites a mask in one colour with the given peak alpha.
inline void paint(Image& img, const Mask& m, Color c, float alpha) {
  for (int y = 0; y < img.size; ++y) {
    for (int x = 0; x < img.size; ++x) {
      const std::uint8_t cov = m.v[static_cast<std::size_t>(y) * m.size + x];
      if (cov) img.over(x, y, c, alpha * cov / 255.0f);
    }
  }
}

}  // namespace mapgen
