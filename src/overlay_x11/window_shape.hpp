#pragma once
// The overlay window's bounding shape, for desktops without a compositor, and
// a window that keeps the clicks a shaped overlay no longer covers from the
// game while the overlay takes the mouse.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry.hpp"

struct X11;

// The bounding shape the window should have: nothing means its whole
// rectangle (a compositor blends it), else the union of the rectangles.
using BoundingShape = std::optional<std::vector<PixelRect>>;

// Whether a compositing manager owns the screen's _NET_WM_CM_S<n> selection;
// nothing when the request failed.
std::optional<bool> compositor_running(const X11& x11);

// Cuts the window to the union of rects (window pixels), or gives it back its
// whole rectangle for nothing. False when the request could not be sent.
bool set_bounding_shape(const X11& x11, std::uint32_t window, const BoundingShape& shape);

// An input-only window of the given rectangle (root coordinates), directly
// below the overlay, that swallows the clicks the shaped overlay lets through;
// nothing removes it from the screen. catcher: its id, created on the
// overlay's connection when first shown (0 until then); shown: it is on
// screen now. False when the requests could not be sent.
bool set_click_catcher(const X11& x11, std::uint32_t& catcher, std::uint32_t overlay,
                       const std::optional<PixelRect>& rect, bool shown);
