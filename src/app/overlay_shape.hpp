#pragma once
// Keeps the overlay window's shape in line with what the frame drew: without
// a compositor the window is cut to the drawn region (and, while the overlay
// takes the mouse, a click catcher below it keeps the clicks beside the
// panels from the game); with one it keeps its whole rectangle.
#include <cstdint>
#include <optional>

#include "app/visible_region.hpp"

struct X11;

struct OverlayShapeFrame {
  std::uint32_t window = 0;
  bool interactive = false;
  std::optional<PixelRect> placed;  // the overlay's rectangle on the root window
  std::int32_t width = 0;            // framebuffer size in pixels
  std::int32_t height = 0;
  bool picture_changed = true;  // the region drawn can only change with the picture
};

// Call after ImGui::Render and before the swap, every overlay-mode frame.
void update_overlay_shape(const X11& x11, ShapeKeeper& keeper, const OverlayShapeFrame& frame);

// Shows, moves or removes the click catcher for the mode. Called also just
// before the mouse pass-through changes, so the catcher is in place before
// the overlay takes the mouse and gone before it lets the clicks through.
// Both send on the overlay window's connection.
void update_click_catcher(const X11& x11, ShapeKeeper& keeper, std::uint32_t window, bool interactive,
                          const std::optional<PixelRect>& placed);
