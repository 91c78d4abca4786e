#pragma once
// What of the overlay window shows anything: the union of the rectangles the
// frame drew into, in window pixels. Without a compositor the window's
// transparent pixels are black on screen, so the window is cut down to this
// region and the game shows everywhere else; with a compositor the window
// keeps its full rectangle and the compositor blends it.
#include <cstdint>
#include <span>
#include <vector>

#include "base/geometry.hpp"

// A box in the toolkit's coordinates (points from the window's top-left corner).
struct DrawnBox {
  float min_x = 0;
  float min_y = 0;
  float max_x = 0;
  float max_y = 0;
};

// The boxes in window pixels: scaled, rounded outwards and widened by one
// pixel for anti-aliased edges, clipped to the window; empty boxes and boxes
// inside another are left out; sorted, so equal regions compare equal.
std::vector<PixelRect> visible_region(std::span<const DrawnBox> boxes, float scale,
                                      std::int32_t width, std::int32_t height);

// After ImGui::Render: the rectangle of every window that drew something
// this frame, and the triangles of the foreground and background layers (the
// interact marking), each as the box around it.
std::vector<DrawnBox> drawn_boxes();

// The region the frame drew, after ImGui::Render, in pixels of a framebuffer
// of width x height: what the overlay window's shape is cut to without a
// compositor (overlay_x11/overlay_record.hpp).
std::vector<PixelRect> drawn_region(std::int32_t width, std::int32_t height);
