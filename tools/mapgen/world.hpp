#pragma once
// The generated world: one height field with its water, rivers, roads and
// settlements, shared by all six layers so they line up.
#include <cstdint>
#include <functional>
#include <vector>

#include "raster.hpp"

namespace mapgen {

constexpr float world_metres = 12192.0f;  // 1219200 game units across
constexpr std::uint32_t world_seed = 20240611u;

struct Point {
  float x = 0, y = 0;  // pixels
};

struct Settlement {
  Point centre;
  float angle = 0;    // orientation of the compound
  float half = 0;     // half size of the walled yard in pixels
  int buildings = 0;  // buildings inside
  std::uint32_t seed = 0;
};

struct World {
  int size = 0;
  float metres_per_px = 0;
  std::vector<float> height;   // metres; lakes flat at their surface, sea below 0
  std::vector<float> slope;    // rise over run
  std::vector<float> shade;    // hillshade, 0 to 1
  Mask water;                  // rivers and lakes (the sea is height < 0)
  std::vector<std::vector<Point>> roads;
  std::vector<Settlement> settlements;
  Mask road_mask;              // road corridor, kept free of trees

  explicit World(int n)
      : size(n), metres_per_px(world_metres / n), height(std::size_t(n) * n), slope(std::size_t(n) * n),
        shade(std::size_t(n) * n), water(n), road_mask(n) {}
  std::size_t at(int x, int y) const { return std::size_t(y) * size + x; }
  float h(int x, int y) const {
    x = x < 0 ? 0 : (x >= size ? size - 1 : x);
    y = y < 0 ? 0 : (y >= size ? size - 1 : y);
    return height[at(x, y)];
  }
  // World kilometres of a pixel position, origin at the centre.
  float km_x(float px) const { return (px / size - 0.5f) * world_metres / 1000.0f; }
};

// Runs body(y) for every row on two threads; rows are independent, so the
// result does not depend on the split.
void parallel_rows(int rows, const std::function<void(int)>& body);

World build_world(int size);

}  // namespace mapgen
