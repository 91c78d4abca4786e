#pragma once
// A drawable's pixels as the X server holds them, read with one GetImage.
#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

// Pixels of one rectangle, 0xAARRGGBB (alpha 0xff where the drawable has none).
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint8_t depth = 0;  // the drawable's: 32 has alpha, where 0 is nothing drawn
  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  bool operator==(const Picture&) const = default;
};

// The drawable's pixels in area (its own coordinates); nothing when the
// server gives no image (a rootless X server's root window).
std::optional<Picture> capture(xcb_connection_t* c, xcb_drawable_t drawable, xcb_rectangle_t area);
