#pragma once
// The overlay window as gamescope's external overlay on its server 0: the
// atoms it is told through, and what the root says, which comes as events on
// the window's own connection (no request a frame for it): the root's size
// changes with the output's mode, the focused app on screen with every focus
// change.
#include <cstdint>
#include <optional>

#include "overlay_x11/overlay_record.hpp"
#include "platform_linux/x11.hpp"

struct GamescopeAtoms {
  xcb_atom_t external_overlay = XCB_NONE;  // GAMESCOPE_EXTERNAL_OVERLAY
  xcb_atom_t opacity = XCB_NONE;           // _NET_WM_WINDOW_OPACITY
  xcb_atom_t focused_app_gfx = XCB_NONE;   // GAMESCOPE_FOCUSED_APP_GFX, on the root
};

struct GamescopeWatch {
  GamescopeAtoms atoms;
  GamescopeScreen screen;
};

// Interns the atoms, asks for the root's events and reads what is on screen
// now; nothing when the atoms cannot be interned.
std::optional<GamescopeWatch> watch_gamescope(const X11& x11);

// Takes the root's events that came since the last frame into screen.
void take_root_events(const X11& x11, const GamescopeAtoms& atoms, GamescopeScreen& screen);

// Sets a one-item CARDINAL property of window (queued, not flushed).
void set_cardinal(const X11& x11, std::uint32_t window, xcb_atom_t property, std::uint32_t value);
