#pragma once
// What of the overlay window shows anything: the union of the rectangles the
// frame drew into, in window pixels. Without a compositor the window's
// transparent pixels are black on screen, so the window is cut down to this
// region and the game shows everywhere else; with a compositor the window
// keeps its full rectangle and the compositor blends it.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/geometry.hpp"
#include "platform_linux/window_shape.hpp"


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


// What was last sent, and when the compositor was last looked for.
struct ShapeKeeper {
  bool opaque = false;  // the window has no alpha: cut to the drawn region under a compositor too
  std::optional<BoundingShape> sent;  // nothing before the first shape went out
  std::optional<std::chrono::steady_clock::time_point> compositor_checked_at;
  bool composited = true;
  std::uint32_t catcher = 0;   // the click catcher's window, created when first shown
  bool catcher_shown = false;  // the click catcher is on screen
  std::optional<PixelRect> catcher_at;  // where it was last placed
  bool catcher_restack = false;  // the overlay was restacked: put the catcher under it again
};

// A compositor may start or stop at any time: it is looked for at most every second.
inline constexpr std::chrono::milliseconds compositor_check_interval{1000};
bool compositor_check_due(const ShapeKeeper& keeper, std::chrono::steady_clock::time_point now);

// The shape to send, or nothing when the window already has the wanted one.
std::optional<BoundingShape> shape_to_send(const ShapeKeeper& keeper, const BoundingShape& wanted);
