/*
 * Turns a generated world into separate square picture layers: ground, contour lines, trees,
 * rocks, roads with bridges, and buildings. The drawing functions read the World without changing
 * it, and return a new Image of its size. Ground, contours and cliff faces are computed pixel by
 * pixel in parallel rows, while trees, boulders, roads and buildings are stamped one after
 * another, so there later marks cover earlier ones. Placement and variation come from hashes of
 * coordinates and fixed seeds instead of a running generator, so the same world gives the same
 * picture. Mark sizes are given for a 4096-pixel map and scaled from there.
 */
#include "layers.hpp"

#include <algorithm>
#include <cmath>

#include "noise.hpp"

namespace mapgen {

namespace {

Color lerp(Color a, Color b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// How wooded a spot is, 0 to 1; shared by the terrain tint and the canopy.
float forest_density(const World& w, int x, int y) {
  const float h = w.height[w.at(x, y)];
  // The 2.5 m floor matches the lower edge of the last fade below, so density reaches zero
  // smoothly at the shore instead of stopping at a line.
  if (h < 2.5f || w.water.get(x, y) > 0) return 0.0f;
  const float u = w.km_x(x + 0.5f);
  const float v = w.km_x(y + 0.5f);
  const float f = 0.75f * fbm(u * 0.55f + 11.0f, v * 0.55f - 7.0f, 5, world_seed + 51) +
                  0.25f * fbm(u * 2.2f, v * 2.2f, 3, world_seed + 52);
  const float along_rivers = 0.25f * (1.0f - smoothstep(0.0f, 0.6f, std::fabs(fbm(u * 0.3f, v * 0.3f, 2, world_seed + 53))));
  float d = smoothstep(-0.05f, 0.25f, f + along_rivers * 0.0f);
  // The fades multiply, so one of them at zero clears the spot: woods thin out from 250 to 360 m,
  // on slopes from 0.45 to 0.8, and towards the beach below 8 m.
  d *= 1.0f - smoothstep(250.0f, 360.0f, h);
  d *= 1.0f - smoothstep(0.45f, 0.8f, w.slope[w.at(x, y)]);
  d *= smoothstep(2.5f, 8.0f, h);
  return d;
}

// Looks the height up in a dry and a wet colour ramp and blends the two by moisture. At 110 m,
// halfway between the 60 and 160 stops, dry gives 146, 154, 95 and wet 113, 143, 84. The ramps
// share their colours at 0 and from 400 m up, so moisture has no effect there.
Color land_color(float h, float moisture) {
  struct Stop {
    float h;
    Color c;
  };
  static const Stop dry[] = {{0, {214, 199, 152}},   {1.5f, {200, 192, 140}}, {6, {168, 172, 106}},
                             {60, {150, 162, 96}},   {160, {142, 146, 94}},  {240, {146, 136, 102}},
                             {320, {152, 140, 118}}, {400, {170, 166, 158}}, {600, {190, 188, 184}}};
  static const Stop wet[] = {{0, {214, 199, 152}},   {1.5f, {188, 186, 134}}, {6, {128, 158, 90}},
                             {60, {112, 148, 84}},   {160, {114, 138, 84}},  {240, {134, 132, 98}},
                             {320, {150, 140, 118}}, {400, {170, 166, 158}}, {600, {190, 188, 184}}};
  auto ramp = [h](const Stop* s, int n) {
    if (h <= s[0].h) return s[0].c;
    // Finds the first stop above h, so heights must rise strictly along a table; two equal ones
    // would make the divisor zero. Heights past the last stop keep its colour.
    for (int i = 1; i < n; ++i)
      if (h < s[i].h) return lerp(s[i - 1].c, s[i].c, (h - s[i - 1].h) / (s[i].h - s[i - 1].h));
    return s[n - 1].c;
  };
  // The 9 is the length of both tables and has to change with them.
  return lerp(ramp(dry, 9), ramp(wet, 9), moisture);
}

Color water_color(float depth) {
  const Color shallow{96, 164, 182};
  const Color mid{58, 118, 156};
  const Color deep{34, 76, 120};
  // Both pieces yield the middle colour at a depth of 12, so there is no visible step where they
  // meet; beyond 60 the colour stays at its deepest.
  if (depth < 12.0f) return lerp(shallow, mid, smoothstep(0.0f, 12.0f, depth));
  return lerp(mid, deep, smoothstep(12.0f, 60.0f, depth));
}

void put(Image& img, int x, int y, Color c, float a) {
  std::uint8_t* p = &img.px[(std::size_t(y) * img.size + x) * 4];
  p[0] = std::uint8_t(std::clamp(c.r + 0.5f, 0.0f, 255.0f));
  p[1] = std::uint8_t(std::clamp(c.g + 0.5f, 0.0f, 255.0f));
  p[2] = std::uint8_t(std::clamp(c.b + 0.5f, 0.0f, 255.0f));
  p[3] = std::uint8_t(std::clamp(a * 255.0f + 0.5f, 0.0f, 255.0f));
}

// 1 for a 4096-pixel map, 0.5 for 2048. Callers mostly add a small constant to the scaled size, so
// thin marks do not vanish on small maps.
float scale_of(const World& w) { return w.size / 4096.0f; }

}  // namespace

Image draw_terrain(const World& w) {
  Image img(w.size);
  parallel_rows(w.size, [&](int y) {
    for (int x = 0; x < w.size; ++x) {
      const float h = w.height[w.at(x, y)];
      const float u = w.km_x(x + 0.5f);
      const float v = w.km_x(y + 0.5f);
      Color c;
      if (h < 0.0f) {
        c = water_color(-h);
      } else {
        const float moisture = clamp01(0.5f + 0.8f * fbm(u * 0.35f - 4.0f, v * 0.35f + 9.0f, 4, world_seed + 81));
        c = land_color(h, moisture);
        const float wood = forest_density(w, x, y);
        // Woods are tinted before the light is applied so that they take the hill shading; inland
        // water is blended in afterwards and stays evenly coloured.
        c = lerp(c, {78, 110, 62}, 0.45f * wood);
        const float light = 0.6f + 0.62f * w.shade[w.at(x, y)];
        c = scaled(c, light);
        const float water = w.water.get(x, y) / 255.0f;
        if (water > 0.0f) c = lerp(c, {70, 134, 166}, water);
      }
      put(img, x, y, c, 1.0f);
    }
  });
  return img;
}

Image draw_contours(const World& w) {
  Image img(w.size);
  const float k = scale_of(w);
  parallel_rows(w.size, [&](int y) {
    for (int x = 0; x < w.size; ++x) {
      const float h = w.height[w.at(x, y)];
      // The margin below zero lets the shoreline contour keep its seaward half.
      if (h < -1.0f) continue;
      // Distance to the nearest 50 m level in pixels, from the local gradient.
      const float rise = w.slope[w.at(x, y)] * w.metres_per_px;
      // On flat ground the division below would give infinity, or not-a-number exactly on a level,
      // and near-flat ground close to a level would fill with line colour.
      if (rise < 1e-4f) continue;
      const float level = std::round(h / 50.0f);
      // With a rise of 1 m per pixel, a height of 101 lies 1 pixel from the 100 m level. At k = 1
      // that is an index line with half width 1.05, so cover is 0.55; at 103 the distance is 3 and
      // nothing is drawn.
      const float dist = std::fabs(h - level * 50.0f) / rise;
      // Even levels, the multiples of 100 m, get the wider, darker line.
      const bool index = static_cast<long>(level) % 2 == 0;
      const float half = index ? 0.95f * k + 0.1f : 0.5f * k + 0.05f;
      const float cover = clamp01(half + 0.5f - dist);
      if (cover <= 0.0f) continue;
      put(img, x, y, index ? Color{104, 62, 30} : Color{128, 86, 48}, cover * (index ? 0.92f : 0.7f));
    }
  });
  return img;
}

// Offers one tree to each cell of a grid, shifted at random inside its cell, which spreads trees
// without visible rows. Crowns reach into neighbouring cells and are blended in loop order, so
// running the rows in parallel would have threads writing the same pixels and the overlaps would
// vary.
Image draw_canopy(const World& w) {
  Image img(w.size);
  const float k = scale_of(w);
  const float cell = std::max(1.0f, 5.0f * k);
  const int cells = int(w.size / cell);
  static const Color palette[] = {{40, 82, 42}, {52, 96, 46}, {34, 70, 44}, {62, 104, 52}};
  for (int cy = 0; cy < cells; ++cy)
    for (int cx = 0; cx < cells; ++cx) {
      // Each property hashes the cell with its own seed offset; sharing one would tie, say, a
      // tree's size to its position.
      const float jx = hash01(cx, cy, world_seed + 91);
      const float jy = hash01(cx, cy, world_seed + 92);
      const float x = (cx + jx) * cell;
      const float y = (cy + jy) * cell;
      const int ix = std::min(int(x), w.size - 1);
      const int iy = std::min(int(y), w.size - 1);
      // Tests the trunk's pixel alone, so a crown may still overhang a road.
      if (w.road_mask.get(ix, iy)) continue;
      const float d = forest_density(w, ix, iy);
      // Full forest fills about 97 % of the cells; the small extra term scatters lone trees over
      // open dry land above 4 m.
      const float chance = 0.97f * d + (w.height[w.at(ix, iy)] > 4.0f && !w.water.get(ix, iy) ? 0.006f : 0.0f);
      if (hash01(cx, cy, world_seed + 93) >= chance) continue;
      const float r = (2.0f + 1.9f * hash01(cx, cy, world_seed + 94)) * k + 0.3f;
      const Color base = palette[hash3(cx, cy, world_seed + 95) & 3u];
      // Shadow to the south-east, then the crown lit from the north-west.
      const float sx = x + 0.45f * r, sy = y + 0.45f * r;
      for (int py = int(sy - r - 1); py <= int(sy + r + 1); ++py)
        for (int px = int(sx - r - 1); px <= int(sx + r + 1); ++px) {
          const float dd = std::hypot(px + 0.5f - sx, py + 0.5f - sy);
          img.over(px, py, {16, 30, 14}, 0.32f * clamp01(r + 0.5f - dd));
        }
      for (int py = int(y - r - 1); py <= int(y + r + 1); ++py)
        for (int px = int(x - r - 1); px <= int(x + r + 1); ++px) {
          const float dx = px + 0.5f - x, dy = py + 0.5f - y;
          const float dd = std::hypot(dx, dy);
          // Gives the crown an edge one pixel soft: cover is 1 up to r - 0.5, a half at r, and 0
          // from r + 0.5.
          const float a = clamp01(r + 0.5f - dd);
          if (a <= 0.0f) continue;
          // Brightness runs from about 1.16 at the north-west rim through 1.01 in the centre to
          // 0.86 at the south-east rim.
          const float lit = 0.86f + 0.3f * clamp01(0.5f - (dx + dy) / (2.8f * r));
          img.over(px, py, scaled(base, lit), 0.95f * a);
        }
    }
  return img;
}

Image draw_rocks(const World& w) {
  Image img(w.size);
  const float k = scale_of(w);
  // The cliff pass must come first: it overwrites pixels, and would erase boulders already drawn.
  parallel_rows(w.size, [&](int y) {
    for (int x = 0; x < w.size; ++x) {
      const float s = w.slope[w.at(x, y)];
      const float h = w.height[w.at(x, y)];
      if (h < 0.5f || w.water.get(x, y)) continue;
      const float cliff = smoothstep(0.5f, 0.85f, s);
      if (cliff <= 0.0f) continue;
      // Halving the coordinates gives blocks of 2 by 2 pixels the same grain, which varies the
      // opacity and not the colour.
      const float grain = 0.82f + 0.18f * hash01(x / 2, y / 2, world_seed + 101);
      const float lit = 0.45f + 0.85f * w.shade[w.at(x, y)];
      put(img, x, y, scaled({150, 144, 134}, lit), cliff * 0.88f * grain);
    }
  });
  // Boulders on scree and high ground.
  const float cell = std::max(1.0f, 7.0f * k);
  const int cells = int(w.size / cell);
  for (int cy = 0; cy < cells; ++cy)
    for (int cx = 0; cx < cells; ++cx) {
      const float x = (cx + hash01(cx, cy, world_seed + 111)) * cell;
      const float y = (cy + hash01(cx, cy, world_seed + 112)) * cell;
      const int ix = std::min(int(x), w.size - 1), iy = std::min(int(y), w.size - 1);
      const float h = w.height[w.at(ix, iy)];
      if (h < 0.5f || w.water.get(ix, iy) || w.road_mask.get(ix, iy)) continue;
      const float s = w.slope[w.at(ix, iy)];
      // Steep ground contributes up to 0.45 and height up to 0.12, so at most 57 % of the cells
      // get a boulder.
      const float chance = 0.45f * smoothstep(0.28f, 0.55f, s) + 0.12f * smoothstep(260.0f, 340.0f, h);
      if (hash01(cx, cy, world_seed + 113) >= chance) continue;
      const float r = (0.8f + 1.1f * hash01(cx, cy, world_seed + 114)) * k + 0.25f;
      // The margin is wider than the stone's because the shadow is shifted by 0.6 of the radius,
      // about 1.3 pixels for the largest boulder at k = 1.
      for (int py = int(y - r - 2); py <= int(y + r + 2); ++py)
        for (int px = int(x - r - 2); px <= int(x + r + 2); ++px) {
          const float ds = std::hypot(px + 0.5f - x - 0.6f * r, py + 0.5f - y - 0.6f * r);
          img.over(px, py, {40, 36, 32}, 0.45f * clamp01(r + 0.5f - ds));
        }
      for (int py = int(y - r - 1); py <= int(y + r + 1); ++py)
        for (int px = int(x - r - 1); px <= int(x + r + 1); ++px) {
          const float dx = px + 0.5f - x, dy = py + 0.5f - y;
          const float a = clamp01(r + 0.5f - std::hypot(dx, dy));
          const float lit = 0.9f + 0.25f * clamp01(0.5f - (dx + dy) / (2.5f * r));
          img.over(px, py, scaled({158, 152, 142}, lit), a);
        }
    }
  return img;
}

Image draw_infrastructure(const World& w) {
  Image img(w.size);
  const float k = scale_of(w);
  // The masks are shared by all roads and painted once at the end. Painting road by road would
  // draw the dark edge of one across the deck of another at junctions.
  Mask edge(w.size), deck(w.size), bridge_edge(w.size), bridge_deck(w.size);
  for (const auto& road : w.roads) {
    for (std::size_t i = 0; i + 1 < road.size(); ++i) {
      stamp_capsule(edge, road[i].x, road[i].y, road[i + 1].x, road[i + 1].y, 2.6f * k + 0.5f);
      stamp_capsule(deck, road[i].x, road[i].y, road[i + 1].x, road[i + 1].y, 1.6f * k + 0.3f);
    }
    // Bridges where the road runs over a river, a lake or the sea.
    std::vector<Point> samples;
    for (std::size_t i = 0; i + 1 < road.size(); ++i) {
      const float len = std::hypot(road[i + 1].x - road[i].x, road[i + 1].y - road[i].y);
      // Samples lie about half a pixel apart, so narrow streams are not stepped over. A segment's
      // end point is left out, as the next segment starts with it.
      const int steps = std::max(1, int(len * 2));
      for (int s = 0; s < steps; ++s) {
        const float t = float(s) / steps;
        samples.push_back({mix(road[i].x, road[i + 1].x, t), mix(road[i].y, road[i + 1].y, t)});
      }
    }
    // The threshold of 60 out of 255 ignores faintly covered pixels at the water's edge.
    auto wet = [&](Point p) { return w.water.get(int(p.x), int(p.y)) > 60 || w.h(int(p.x), int(p.y)) < 0.0f; };
    const int reach = int(6 * k) + 2;  // half-pixel samples past each bank
    for (std::size_t i = 0; i < samples.size();) {
      if (!wet(samples[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < samples.size() && wet(samples[j])) ++j;
      // Extends the wet run i to j - 1 onto both banks, 8 samples or about 4 pixels at k = 1. The
      // comparison comes before the subtraction because an unsigned index would wrap below zero,
      // and the cap on b keeps samples[q + 1] inside the list.
      const std::size_t a = i > std::size_t(reach) ? i - reach : 0;
      const std::size_t b = std::min(samples.size() - 1, j + reach);
      for (std::size_t q = a; q < b; ++q) {
        stamp_capsule(bridge_edge, samples[q].x, samples[q].y, samples[q + 1].x, samples[q + 1].y, 3.3f * k + 0.6f);
        stamp_capsule(bridge_deck, samples[q].x, samples[q].y, samples[q + 1].x, samples[q + 1].y, 2.3f * k + 0.4f);
      }
      i = j;
    }
  }
  paint(img, edge, {92, 72, 52}, 0.95f);
  paint(img, deck, {226, 204, 156}, 1.0f);
  paint(img, bridge_edge, {54, 46, 42}, 1.0f);
  paint(img, bridge_deck, {178, 150, 112}, 1.0f);
  return img;
}

Image draw_structures(const World& w) {
  Image img(w.size);
  const float k = scale_of(w);
  static const Color roofs[] = {{122, 128, 140}, {156, 98, 72}, {206, 204, 196}, {96, 104, 92}};
  auto building = [&](Point c, float hx, float hy, float angle, Color roof) {
    Mask shadow(0);
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto box = [&](float ox, float oy, float bx, float by, Color col, float alpha) {
      const float cx = c.x + ox, cy = c.y + oy;
      // Half the diagonal plus a margin covers the box at any angle.
      const float reach = std::hypot(bx, by) + 1.5f;
      for (int py = int(cy - reach); py <= int(cy + reach); ++py)
        for (int px = int(cx - reach); px <= int(cx + reach); ++px) {
          const float dx = px + 0.5f - cx, dy = py + 0.5f - cy;
          // Turns the pixel's offset into the box's own axes; the absolute values fold the four
          // quarters into one, so two distances settle the cover.
          const float u = std::fabs(dx * ca + dy * sa), v = std::fabs(-dx * sa + dy * ca);
          const float cover = clamp01(std::min(bx + 0.5f - u, by + 0.5f - v));
          if (cover > 0.0f) img.over(px, py, col, alpha * cover);
        }
    };
    const float sh = 1.3f * k + 0.3f;
    box(sh, sh, hx, hy, {20, 20, 20}, 0.4f);
    // A larger, darker box goes under the roof, leaving a rim of 0.9 pixels at k = 1 as the
    // outline.
    box(0, 0, hx + 0.7f * k + 0.2f, hy + 0.7f * k + 0.2f, scaled(roof, 0.45f), 1.0f);
    box(0, 0, hx, hy, roof, 1.0f);
    // The lit half of a gabled roof.
    const float off = hy * 0.5f;
    box(sa * off * -1.0f, ca * off * -1.0f + 0.0f, hx, hy * 0.5f, scaled(roof, 1.16f), 1.0f);
  };
  for (const Settlement& s : w.settlements) {
    const float ca = std::cos(s.angle), sa = std::sin(s.angle);
    auto local = [&](float u, float v) { return Point{s.centre.x + u * ca - v * sa, s.centre.y + u * sa + v * ca}; };
    // Gravel yard and its wall.
    Mask yard(w.size);
    stamp_box(yard, s.centre.x, s.centre.y, s.half, s.half, s.angle);
    paint(img, yard, {158, 148, 126}, 0.55f);
    Mask wall(w.size);
    const Point corners[4] = {local(-s.half, -s.half), local(s.half, -s.half), local(s.half, s.half), local(-s.half, s.half)};
    for (int i = 0; i < 4; ++i) {
      const Point a = corners[i], b = corners[(i + 1) % 4];
      stamp_capsule(wall, a.x, a.y, b.x, b.y, 0.8f * k + 0.3f);
    }
    paint(img, wall, {64, 62, 60}, 0.95f);
    std::vector<std::pair<Point, float>> placed;
    // Only a placed building advances i, while every attempt advances tries and so draws new hash
    // values. The cap of 80 ends the loop when the yard is too full, and the settlement then has
    // fewer buildings than asked for.
    for (int i = 0, tries = 0; i < s.buildings && tries < 80; ++tries) {
      const float u = (hash01(int(s.seed), tries, 7) - 0.5f) * 1.3f * s.half;
      const float v = (hash01(int(s.seed), tries, 8) - 0.5f) * 1.3f * s.half;
      const float hx = (3.0f + 5.0f * hash01(int(s.seed), tries, 9)) * k + 0.5f;
      const float hy = (2.4f + 3.0f * hash01(int(s.seed), tries, 10)) * k + 0.5f;
      const float radius = std::hypot(hx, hy);
      // Works with the circle around the building, so the fit within the wall and the gaps below
      // hold whichever way it is turned.
      if (std::fabs(u) + radius > s.half * 0.95f || std::fabs(v) + radius > s.half * 0.95f) continue;
      const Point c = local(u, v);
      bool clear = true;
      for (const auto& [p, r] : placed)
        if (std::hypot(p.x - c.x, p.y - c.y) < r + radius + 1.5f * k) clear = false;
      if (!clear) continue;
      placed.push_back({c, radius});
      building(c, hx, hy, s.angle + (hash01(int(s.seed), tries, 11) < 0.3f ? 1.5708f : 0.0f),
               roofs[hash3(int(s.seed), tries, 12) & 3u]);
      ++i;
    }
  }
  // Lone huts beside the roads.
  for (std::size_t r = 0; r < w.roads.size(); ++r) {
    const auto& road = w.roads[r];
    float walked = 0.0f;
    for (std::size_t i = 0; i + 1 < road.size(); ++i) {
      const float dx = road[i + 1].x - road[i].x, dy = road[i + 1].y - road[i].y;
      const float len = std::hypot(dx, dy);
      walked += len;
      // Distance is added up by whole segments, so candidate spots are at least 170 pixels of road
      // apart at k = 1. Zero-length segments are passed over because the normal below divides by
      // len; the distance walked is kept for the next one.
      if (walked < 170.0f * k || len <= 0.0f) continue;
      // Reset before the draw, so a rejected spot also starts a new stretch.
      walked = 0.0f;
      if (hash01(int(r), int(i), world_seed + 121) > 0.45f) continue;
      const float side = hash01(int(r), int(i), world_seed + 122) < 0.5f ? -1.0f : 1.0f;
      // The unit normal of the segment, flipped by side, puts the hut 8 pixels at k = 1 to the
      // left or right of the segment's start.
      const float nx = -dy / len * side, ny = dx / len * side;
      const Point c{road[i].x + nx * 8.0f * k, road[i].y + ny * 8.0f * k};
      const int ix = int(c.x), iy = int(c.y);
      if (w.h(ix, iy) < 1.0f || w.water.get(ix, iy)) continue;
      building(c, 2.6f * k + 0.4f, 2.0f * k + 0.4f, std::atan2(dy, dx), roofs[hash3(int(r), int(i), 5) & 3u]);
    }
  }
  return img;
}

}  // namespace mapgen
