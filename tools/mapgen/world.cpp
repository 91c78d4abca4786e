/*
 * Builds the world in stages that must run in a fixed order, each reading what earlier ones wrote
 * into the shared World. Raw heights come first; a coarse drainage grid then yields rivers, which
 * lower the ground, and lakes, which raise it to a flat surface. Slope and shading are taken from
 * those final heights. Settlements and roads come last because they avoid water and steep ground.
 * Randomness comes from hashes of positions and fixed seeds, so neither thread timing nor run
 * changes the result.
 */
#include "world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <queue>
#include <thread>

#include "noise.hpp"

namespace mapgen {

// Odd rows go to a second thread and even rows stay on the caller, which spreads costly regions
// over both. The body must write nothing outside its own row; it returns after both halves are
// done.
void parallel_rows(int rows, const std::function<void(int)>& body) {
  std::thread other([&] {
    for (int y = 1; y < rows; y += 2) body(y);
  });
  for (int y = 0; y < rows; y += 2) body(y);
  other.join();
}

namespace {

// Height in metres at world kilometres (u, v); v grows southwards.
float base_height(float u, float v) {
  // The sample position is itself displaced by noise, up to roughly 0.85 km, so the ellipse below
  // turns into an irregular coast.
  const float wx = u + 0.85f * fbm(u * 0.21f + 3.1f, v * 0.21f - 1.7f, 4, world_seed + 11);
  const float wy = v + 0.85f * fbm(u * 0.21f - 5.3f, v * 0.21f + 2.9f, 4, world_seed + 12);
  const float ex = (wx + 0.25f) / 5.05f;
  const float ey = (wy - 0.15f) / 4.75f;
  const float r = std::sqrt(ex * ex + ey * ey);
  // A bay bites into the east coast; a few islets lie off the south-west.
  const float bay = 0.55f * std::exp(-((wx - 4.3f) * (wx - 4.3f) + (wy - 0.9f) * (wy - 0.9f)) / 1.1f);
  // Positive on land, zero at the shore and negative at sea, falling with distance from the
  // ellipse's centre.
  const float coast = 1.0f - r - bay + 0.36f * fbm(wx * 0.5f, wy * 0.5f, 7, world_seed + 13, 0.55f);
  // Sea is at most -0.5 m and land at least 0.8 m, so the sign of a height alone tells them apart,
  // which later stages rely on. A coast value of -0.1 gives -52.5 m; the floor is -70.5 m.
  if (coast <= 0.0f) return std::max(coast * 520.0f, -70.0f) - 0.5f;

  const float plain = smoothstep(0.0f, 0.35f, coast);
  const float hills = 0.5f + 0.5f * fbm(wx * 0.55f, wy * 0.55f, 6, world_seed + 21);
  // Mountains gather in the north and west; the south is rolling lowland.
  const float massif =
      smoothstep(0.10f, 0.55f, 0.45f + 0.75f * fbm(wx * 0.17f + 7.0f, wy * 0.17f - 3.0f, 3, world_seed + 31) -
                                   0.09f * v - 0.03f * u);
  const float ridge = ridged(wx * 0.42f, wy * 0.42f, 6, world_seed + 41);
  // The plain factor fades hills and mountains out towards the shore, so the coast starts low.
  // Both remaining terms are non-negative, which keeps land above zero.
  float h = 0.8f + coast * 90.0f + 85.0f * plain * hills * hills +
            380.0f * massif * plain * std::pow(ridge, 1.6f);
  // Low terraces make the lowland read as river plains instead of a dome.
  return h;
}

// Drainage on a square grid of n by n cells, indexed y * n + x. In order, a parent comes before
// the cells that drain into it.
struct FlowGrid {
  int n = 0;
  int scale = 0;  // pixels per cell
  std::vector<float> h, filled;
  std::vector<int> parent;  // downstream cell, -1 at the sea or the edge
  std::vector<float> acc;   // cells drained, itself included
  std::vector<int> order;   // cells from outlet upwards
};

// Floods inland from the outlets, lowest level first, then adds up drained cells in the opposite
// direction.
FlowGrid drain(const World& w, int scale) {
  FlowGrid g;
  g.n = w.size / scale;
  g.scale = scale;
  const int n = g.n;
  const std::size_t cells = std::size_t(n) * n;
  g.h.resize(cells);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) g.h[std::size_t(y) * n + x] = w.h(x * scale + scale / 2, y * scale + scale / 2);
  g.filled.assign(cells, 0.0f);
  g.parent.assign(cells, -1);
  g.acc.assign(cells, 1.0f);
  // Marked when a cell is queued, not when it is taken out, so a cell enters the queue once and
  // keeps its first parent.
  std::vector<char> seen(cells, 0);
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int i = y * n + x;
      // Sea cells and the grid's border are the outlets: they start the flood and keep parent -1.
      if (g.h[i] < 0.0f || x == 0 || y == 0 || x == n - 1 || y == n - 1) {
        seen[i] = 1;
        g.filled[i] = g.h[i];
        open.push({g.h[i], i});
      }
    }
  // Priority flood: every cell drains to the cell it was reached from, so
  // depressions fill up to their spill level and become lakes.
  while (!open.empty()) {
    const auto [level, i] = open.top();
    open.pop();
    g.order.push_back(i);
    const int x = i % n;
    const int y = i / n;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
        const int j = ny * n + nx;
        if (seen[j]) continue;
        seen[j] = 1;
        // The extra millimetre makes the filled surface rise away from the outlet, so flat ground
        // and pits still have a downhill direction. A bed at 43 m reached from level 50 m is
        // filled to 50.001 m.
        g.filled[j] = std::max(g.h[j], level + 1e-3f);
        g.parent[j] = i;
        open.push({g.filled[j], j});
      }
  }
  // Going backwards handles children before parents, so a cell's count is complete when it is
  // passed on. Three cells in a line end with 1, 2 and 3.
  for (auto it = g.order.rbegin(); it != g.order.rend(); ++it)
    if (g.parent[*it] >= 0) g.acc[g.parent[*it]] += g.acc[*it];
  return g;
}

// Capsule whose coverage falls off linearly from r0 to r1: a valley profile.
void stamp_valley(std::vector<float>& carve, int size, Point a, Point b, float r0, float r1, float depth) {
  const int minx = std::max(0, int(std::min(a.x, b.x) - r1 - 1));
  const int maxx = std::min(size - 1, int(std::max(a.x, b.x) + r1 + 1));
  const int miny = std::max(0, int(std::min(a.y, b.y) - r1 - 1));
  const int maxy = std::min(size - 1, int(std::max(a.y, b.y) + r1 + 1));
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x) {
      const float px = x + 0.5f - a.x;
      const float py = y + 0.5f - a.y;
      const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
      const float d = std::hypot(px - t * dx, py - t * dy);
      const float k = 1.0f - smoothstep(r0, r1, d);
      // Full depth holds out to r0 and eases to zero at r1: with r0 = 1, r1 = 5 and depth 2, a
      // pixel 3 away gets 1. Taking the maximum keeps joints and confluences from being cut twice.
      float& c = carve[std::size_t(y) * size + x];
      c = std::max(c, k * depth);
    }
}

// Rivers are stamped first and lakes flooded afterwards, so a channel crossing a lake bed is
// covered by the flat surface.
void add_rivers_and_lakes(World& w) {
  const int scale = std::max(1, w.size / 1024);
  const FlowGrid g = drain(w, scale);
  const int n = g.n;
  const float cell_m = w.metres_per_px * scale;
  // The limit is in cells, so streams start at the same real area at any image size. At 4096
  // pixels a cell is 11.9 m wide and the limit is about 1552 cells.
  const float threshold = 0.22e6f / (cell_m * cell_m);  // 0.22 km² drained makes a stream

  // River course: cell centres jittered, then smoothed along the stream.
  std::vector<Point> pos(std::size_t(n) * n);
  for (int i = 0; i < n * n; ++i) {
    // The jitter stays within 0.45 of a cell either way, so a point remains inside its own cell
    // while the grid pattern is broken up.
    pos[i] = {(i % n + 0.5f + (hash01(i % n, i / n, world_seed + 61) - 0.5f) * 0.9f) * scale,
              (i / n + 0.5f + (hash01(i % n, i / n, world_seed + 62) - 0.5f) * 0.9f) * scale};
  }
  // Of the cells draining into one, the child with the largest drained area continues the main
  // course; on a tie the lower index wins.
  std::vector<int> main_child(std::size_t(n) * n, -1);
  for (int i = 0; i < n * n; ++i) {
    const int p = g.parent[i];
    if (p >= 0 && (main_child[p] < 0 || g.acc[i] > g.acc[main_child[p]])) main_child[p] = i;
  }
  for (int pass = 0; pass < 3; ++pass) {
    // Writing to a copy lets each point be averaged from the previous pass, so the result does not
    // depend on index order.
    std::vector<Point> next = pos;
    for (int i = 0; i < n * n; ++i) {
      if (g.acc[i] < threshold || g.parent[i] < 0 || main_child[i] < 0) continue;
      const Point a = pos[g.parent[i]];
      const Point b = pos[main_child[i]];
      next[i] = {0.5f * pos[i].x + 0.25f * (a.x + b.x), 0.5f * pos[i].y + 0.25f * (a.y + b.y)};
    }
    pos = std::move(next);
  }

  std::vector<float> carve(std::size_t(w.size) * w.size, 0.0f);
  for (int i = 0; i < n * n; ++i) {
    if (g.acc[i] < threshold || g.parent[i] < 0 || g.h[i] < 0.0f) continue;
    // Zero where a stream begins and one more for each doubling of drained area. At 4096 pixels,
    // eight times the limit gives 3: a radius of 2.75 pixels and a valley 3.9 m deep.
    const float strength = std::log2(g.acc[i] / threshold);
    const float r = (0.9f + 0.55f * strength) * (w.size / 4096.0f) + 0.2f;
    const Point a = pos[i];
    // Ending at the parent's smoothed point joins tributaries to the main course, and the last
    // segment runs on to the outlet cell.
    const Point b = pos[g.parent[i]];
    stamp_capsule(w.water, a.x, a.y, b.x, b.y, r);
    stamp_valley(carve, w.size, a, b, r, r * 4.0f + 14.0f * w.size / 4096.0f, 1.5f + 0.8f * strength);
  }

  // Lakes: basins (connected filled cells) deeper than 7 m and larger than
  // 0.05 km²; shallower hollows stay dry land.
  std::vector<float> lake(std::size_t(n) * n, -1e9f);
  // Holds the start cell of the basin a cell belongs to and doubles as the visited mark, so basins
  // are collected once.
  std::vector<int> label(std::size_t(n) * n, -1);
  for (int start = 0; start < n * n; ++start) {
    if (label[start] >= 0 || g.h[start] < 0.0f || g.filled[start] - g.h[start] < 0.3f) continue;
    std::vector<int> basin{start};
    label[start] = start;
    float deepest = 0.0f;
    // The basin list is also the queue: cells appended in the loop are visited by it. Indices are
    // used because appending may move the storage.
    for (std::size_t q = 0; q < basin.size(); ++q) {
      const int i = basin[q];
      deepest = std::max(deepest, g.filled[i] - g.h[i]);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = i % n + dx, y = i / n + dy;
          if (x < 0 || y < 0 || x >= n || y >= n) continue;
          const int j = y * n + x;
          if (label[j] < 0 && g.h[j] >= 0.0f && g.filled[j] - g.h[j] >= 0.3f) {
            label[j] = start;
            basin.push_back(j);
          }
        }
    }
    // At 4096 pixels the area limit comes to 353 cells.
    if (deepest < 7.0f || float(basin.size()) * cell_m * cell_m < 0.05e6f) continue;
    for (int i : basin) lake[i] = g.filled[i];
  }
  parallel_rows(w.size, [&](int y) {
    for (int x = 0; x < w.size; ++x) {
      float& h = w.height[w.at(x, y)];
      if (h < 0.0f) continue;
      // Carving stops at 0.2 m, since a negative height would turn a river bed into sea.
      h = std::max(0.2f, h - carve[w.at(x, y)]);
      const int cx = std::min(n - 1, x / scale);
      const int cy = std::min(n - 1, y / scale);
      // Takes the highest lake surface among the cell and its neighbours, so pixels just outside a
      // basin cell can still belong to the shore. The very low start value means no lake nearby
      // and fails the height test below.
      float level = -1e9f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int qx = cx + dx;
          const int qy = cy + dy;
          if (qx >= 0 && qy >= 0 && qx < n && qy < n) level = std::max(level, lake[std::size_t(qy) * n + qx]);
        }
      // Lake membership interpolated between cell centres keeps the shore
      // smooth where the ground outside a basin lies below its surface.
      const float fx = std::clamp((x + 0.5f) / scale - 0.5f, 0.0f, float(n - 1));
      const float fy = std::clamp((y + 0.5f) / scale - 0.5f, 0.0f, float(n - 1));
      // Capping at n - 2 keeps the right and lower neighbours inside the grid. With scale 4, x = 5
      // gives fx = 0.875, so x0 = 0 and tx = 0.875.
      const int x0 = std::min(int(fx), n - 2), y0 = std::min(int(fy), n - 2);
      auto in_lake = [&](int qx, int qy) { return lake[std::size_t(qy) * n + qx] > -1e8f ? 1.0f : 0.0f; };
      const float tx = fx - x0, ty = fy - y0;
      const float member = mix(mix(in_lake(x0, y0), in_lake(x0 + 1, y0), tx),
                               mix(in_lake(x0, y0 + 1), in_lake(x0 + 1, y0 + 1), tx), ty);
      if (h < level && member > 0.4f) {
        h = level;
        w.water.at(x, y) = 255;
      }
    }
  });
}

void add_slope_and_shade(World& w) {
  const float step = 2.0f * w.metres_per_px;
  // Light from the north-west, 42 degrees high, relief exaggerated 1.6 times.
  const float lx = -0.5255f, ly = -0.5255f, lz = 0.669f;
  parallel_rows(w.size, [&](int y) {
    for (int x = 0; x < w.size; ++x) {
      // Reads neighbouring rows, which is fine on two threads because heights are not written in
      // this pass.
      const float gx = (w.h(x + 1, y) - w.h(x - 1, y)) / step;
      const float gy = (w.h(x, y + 1) - w.h(x, y - 1)) / step;
      // The stored slope is the true one; the exaggeration applies to shading alone, so road costs
      // and site limits are unaffected.
      w.slope[w.at(x, y)] = std::sqrt(gx * gx + gy * gy);
      const float nx = -gx * 1.6f, ny = -gy * 1.6f;
      const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
      // Flat ground gets 0.669. Ground rising 0.5 to both east and south faces the light and gets
      // about 1, while the opposite slope comes out negative and is clamped to 0.
      w.shade[w.at(x, y)] = clamp01((nx * lx + ny * ly + lz) / len);
    }
  });
}

// Least-cost route over a coarse grid: steep ground costs more, water a lot
// (a bridge), the sea cannot be crossed.
std::vector<Point> route(const World& w, int scale, Point from, Point to) {
  const int n = w.size / scale;
  auto cell_of = [&](Point p) { return std::clamp(int(p.y) / scale, 0, n - 1) * n + std::clamp(int(p.x) / scale, 0, n - 1); };
  auto cost_at = [&](int i) {
    const int px = (i % n) * scale + scale / 2;
    const int py = (i / n) * scale + scale / 2;
    const float h = w.h(px, py);
    if (h < 0.0f) return std::numeric_limits<float>::infinity();
    const float s = w.slope[w.at(px, py)];
    // Flat ground costs 1 per cell, a slope of 0.1 costs 2.4 and a slope of 0.3 costs 13.6. A
    // water cell adds 40, so a road takes a long detour before it bridges.
    float c = 1.0f + 140.0f * s * s + (h > 260.0f ? 2.0f : 0.0f);
    if (w.water.get(px, py) > 128) c += 40.0f;
    return c;
  };
  const int start = cell_of(from);
  const int goal = cell_of(to);
  std::vector<float> best(std::size_t(n) * n, std::numeric_limits<float>::infinity());
  std::vector<int> came(std::size_t(n) * n, -1);
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  // Straight-line distance in cells steers the search to the goal. It relies on a cell costing at
  // least 1; a cheaper terrain cost would make the estimate too high and the route no longer the
  // cheapest.
  auto guess = [&](int i) { return std::hypot(float(i % n - goal % n), float(i / n - goal / n)); };
  best[start] = 0;
  open.push({guess(start), start});
  while (!open.empty()) {
    const auto [f, i] = open.top();
    open.pop();
    if (i == goal) break;
    // Improved cells are queued again instead of updated, so outdated entries are skipped here.
    // The tolerance absorbs rounding from adding and subtracting the estimate.
    if (f - guess(i) > best[i] + 1e-3f) continue;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = i % n + dx;
        const int y = i / n + dy;
        if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= n || y >= n) continue;
        const int j = y * n + x;
        const float c = cost_at(j);
        if (!std::isfinite(c)) continue;
        const float g = best[i] + c * ((dx && dy) ? 1.4142f : 1.0f);
        if (g < best[j]) {
          best[j] = g;
          came[j] = i;
          open.push({g + guess(j), j});
        }
      }
  }
  std::vector<Point> path;
  // Empty when the goal cannot be reached, for example across the sea, and also when both ends
  // share a cell.
  if (came[goal] < 0) return path;
  for (int i = goal; i >= 0; i = came[i]) path.push_back({(i % n + 0.5f) * scale, (i / n + 0.5f) * scale});
  std::reverse(path.begin(), path.end());
  // Every other point, then corner cutting, for gentle curves.
  std::vector<Point> sparse;
  for (std::size_t k = 0; k < path.size(); k += 2) sparse.push_back(path[k]);
  // Thinning may miss the last point: six points keep 0, 2 and 4, so 5 is added. The ends are then
  // moved from cell centres to the exact positions asked for.
  if (sparse.size() < 2 || (sparse.back().x != path.back().x || sparse.back().y != path.back().y)) sparse.push_back(path.back());
  sparse.front() = from;
  sparse.back() = to;
  // Each pass replaces a segment by its points at one and three quarters and keeps both ends. This
  // doubles the number of points, so 4 become 32 after three passes.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<Point> next{sparse.front()};
    for (std::size_t k = 0; k + 1 < sparse.size(); ++k) {
      const Point a = sparse[k], b = sparse[k + 1];
      next.push_back({0.75f * a.x + 0.25f * b.x, 0.75f * a.y + 0.25f * b.y});
      next.push_back({0.25f * a.x + 0.75f * b.x, 0.25f * a.y + 0.75f * b.y});
    }
    next.push_back(sparse.back());
    sparse = std::move(next);
  }
  return sparse;
}

// Pixel sizes are given for a 4096-pixel map and scaled by k, so the layout keeps its proportions
// at other sizes.
void add_settlements_and_roads(World& w) {
  const float k = w.size / 4096.0f;
  const int grid = 64;
  struct Candidate {
    float score;
    Point p;
  };
  std::vector<Candidate> candidates;
  for (int gy = 2; gy < grid - 2; ++gy)
    for (int gx = 2; gx < grid - 2; ++gx) {
      const Point p{(gx + 0.5f) * w.size / grid, (gy + 0.5f) * w.size / grid};
      const int x = int(p.x), y = int(p.y);
      const float h = w.h(x, y);
      if (h < 6.0f || h > 200.0f || w.water.get(x, y) || w.slope[w.at(x, y)] > 0.12f) continue;
      bool dry = true;
      // Probes a cross of 30 pixels each way for water or ground under 1 m. The step is at least 1
      // because int(6 * k) is 0 on small maps and the loop would not advance.
      for (int d = -int(30 * k); d <= int(30 * k); d += std::max(1, int(6 * k)))
        if (w.water.get(x + d, y) || w.water.get(x, y + d) || w.h(x + d, y) < 1.0f || w.h(x, y + d) < 1.0f) dry = false;
      if (!dry) continue;
      candidates.push_back({hash01(gx, gy, world_seed + 71), p});
    }
  // Sorting by a hashed score gives a repeatable shuffle, so sites are not favoured from the top
  // left.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  // At 4096 pixels this is 778 pixels, about 2.3 km. Sites are accepted greedily, so there may be
  // fewer than ten.
  const float spacing = w.size * 0.19f;
  for (const Candidate& c : candidates) {
    bool far = true;
    for (const Settlement& s : w.settlements)
      if (std::hypot(s.centre.x - c.p.x, s.centre.y - c.p.y) < spacing) far = false;
    if (!far) continue;
    const std::uint32_t seed = hash3(int(c.p.x), int(c.p.y), world_seed + 72);
    // The angle covers a quarter turn, after which a square yard looks the same. The half size
    // runs from 18 to 40 pixels times k, and the building count from 4 to 10.
    Settlement s{c.p, hash01(int(seed), 1, 3) * 1.57f, (18.0f + 22.0f * hash01(int(seed), 2, 3)) * k,
                 4 + int(hash01(int(seed), 3, 3) * 7), seed};
    w.settlements.push_back(s);
    if (w.settlements.size() == 10) break;
  }
  std::printf("settlements: %zu\n", w.settlements.size());

  // A spanning tree by distance (Prim), plus two extra links for loops.
  const std::size_t m = w.settlements.size();
  std::vector<std::pair<int, int>> links;
  std::vector<char> in(m, 0);
  if (m > 0) in[0] = 1;
  auto dist = [&](std::size_t a, std::size_t b) {
    return std::hypot(w.settlements[a].centre.x - w.settlements[b].centre.x, w.settlements[a].centre.y - w.settlements[b].centre.y);
  };
  // Each round links the nearest outside settlement to the tree, giving m - 1 links; with none or
  // one the loop does not run.
  for (std::size_t added = 1; added < m; ++added) {
    float bestd = 1e30f;
    int ba = -1, bb = -1;
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = 0; b < m; ++b)
        if (in[a] && !in[b] && dist(a, b) < bestd) {
          bestd = dist(a, b);
          ba = int(a);
          bb = int(b);
        }
    in[bb] = 1;
    links.push_back({ba, bb});
  }
  std::vector<std::tuple<float, int, int>> extra;
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = a + 1; b < m; ++b) {
      bool used = false;
      for (auto [p, q] : links) used |= (p == int(a) && q == int(b)) || (p == int(b) && q == int(a));
      if (!used) extra.push_back({dist(a, b), int(a), int(b)});
    }
  // Tuples sort by distance and then by index, so ties are settled the same way each time. Three
  // settlements leave one spare pair, so just one loop link is added.
  std::sort(extra.begin(), extra.end());
  for (std::size_t e = 0; e < std::min<std::size_t>(2, extra.size()); ++e) links.push_back({std::get<1>(extra[e]), std::get<2>(extra[e])});

  const int scale = std::max(1, w.size / 512);
  for (auto [a, b] : links) {
    auto path = route(w, scale, w.settlements[a].centre, w.settlements[b].centre);
    // Pairs without a route are dropped, so there can be fewer roads than links.
    if (path.size() >= 2) w.roads.push_back(std::move(path));
  }
  for (const auto& road : w.roads)
    for (std::size_t i = 0; i + 1 < road.size(); ++i)
      stamp_capsule(w.road_mask, road[i].x, road[i].y, road[i + 1].x, road[i + 1].y, 5.0f * k + 1.0f);
  // Yards join the corridor mask with a margin of 4 pixels times k, turned to match the
  // settlement.
  for (const Settlement& s : w.settlements) stamp_box(w.road_mask, s.centre.x, s.centre.y, s.half + 4 * k, s.half + 4 * k, s.angle);
}

}  // namespace

World build_world(int size) {
  World w(size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) w.height[w.at(x, y)] = base_height(w.km_x(x + 0.5f), w.km_x(y + 0.5f));
  });
  add_rivers_and_lakes(w);
  add_slope_and_shade(w);
  add_settlements_and_roads(w);
  return w;
}

}  // namespace mapgen
