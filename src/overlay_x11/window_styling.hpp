#pragma once
// Maps, places and raises the overlay window over the game.
#include <cstdint>

#include "base/geometry.hpp"

struct X11;

// All on the overlay window's own connection. True when every request was
// sent and the connection flushed.
// game_window (0: no game) is the game's client window: an unmanaged overlay
// below the game's top-level window rises to directly above it and never
// higher, so screen lockers and notifications mapped later stay above it;
// without a game it is raised above all.
bool apply_overlay_styles(const X11& x11, std::uint32_t own_window, bool changed, const PixelRect& rect,
                          std::uint32_t game_window = 0);

// ICCCM input hint of the window (WM_HINTS, other hints kept). Set to false
// before the first map so the window manager does not move the keyboard
// focus from the game to the overlay; set back to true once the window is
// mapped so a click in interact mode can still focus it.
bool set_input_hint(const X11& x11, std::uint32_t window, bool accepts_focus);

// The window and all its ancestors are mapped (so the window manager manages it).
bool window_viewable(const X11& x11, std::uint32_t window);
