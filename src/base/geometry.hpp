#pragma once
// Plain geometry shared by the window code, the frame and the map.
#include <compare>
#include <cstdint>

// A point or offset in the toolkit's coordinates.
struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const Vec2f&) const = default;
};

// A rectangle in whole pixels: a window on the root, or a part of a window.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  auto operator<=>(const PixelRect&) const = default;
};
