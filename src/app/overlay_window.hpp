#pragma once
// The overlay window's X side as one object: a connection of its own,
// passed in when it is made (never the toolkit's, which GLFW keeps to
// itself), and the whole record of what that connection told the X server
// about the window (overlay_record.hpp: pass-through, place and stacking,
// shape, click catcher, the fix-up after the first map). The shell pushes
// one wanted state a frame before drawing, and the shape for what it drew
// before the swap; only the difference goes out.
#include <cstdint>
#include <optional>

#include "app/overlay_record.hpp"
#include "base/clock.hpp"
#include "base/geometry.hpp"
#include "platform_linux/x11.hpp"

// What the frame drew, as the window's shape needs it.
struct DrawnFrame {
  std::int32_t width = 0;  // framebuffer size in pixels
  std::int32_t height = 0;
  bool picture_changed = true;  // the region drawn can only change with the picture
};

// Under gamescope the window is its external overlay on server 0: flagged
// and given its opacity before each map, the size of the root wherever the
// game is, hidden by opacity 0 before it is unmapped (gamescope keeps
// painting an unmapped overlay's last picture), and hidden while Steam's own
// interface is on screen. The root's size and what is on screen come as
// events on the window's connection: no request a frame for them.
struct GamescopeOverlay {
  xcb_atom_t external_overlay = XCB_NONE;  // GAMESCOPE_EXTERNAL_OVERLAY
  xcb_atom_t opacity = XCB_NONE;           // _NET_WM_WINDOW_OPACITY
  xcb_atom_t focused_app_gfx = XCB_NONE;   // GAMESCOPE_FOCUSED_APP_GFX, on the root
  PixelRect root{0, 0, 1, 1};
  bool steam_shown = false;  // Steam's interface is on screen (app id 769)
  bool shown = false;        // flagged, opaque and mapped
};

struct OverlayWindow {
  X11 x11;
  std::uint32_t window = 0;
  OverlaySent sent;
  std::optional<GamescopeOverlay> gamescope;
};

// The record of window on x11, with the hints its first map needs sent now:
// every click goes through, and the input hint is false so a window manager
// that manages it all the same does not move the focus from the game to it.
// opaque: the window has no alpha, so it is cut to what it drew under a
// compositor too.
// gamescope: the window is gamescope's external overlay (the connection is
// on its server 0).
OverlayWindow create_overlay_window(X11 x11, std::uint32_t window, bool opaque, bool gamescope = false);

// The frame's wanted state, pushed before the windows are drawn: the
// pass-through (the click catcher first), then the styling that maps and
// places the window (under gamescope: over the whole output, or hidden).
// Where the window is now: the place the frame lays its windows out in.
std::optional<PixelRect> push(OverlayWindow& overlay, const OverlayWanted& wanted, Clock::time_point now);

// What the frame drew, after ImGui::Render and before the swap: the window's
// shape and click catcher for it, and the fix-up once the first map made the
// window viewable.
void push_shape(OverlayWindow& overlay, const DrawnFrame& drawn);
