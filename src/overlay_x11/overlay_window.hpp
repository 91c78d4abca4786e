#pragma once
// The overlay window's X side as one object: a connection of its own,
// passed in when it is made (never the toolkit's, which GLFW keeps to
// itself), what that connection has seen of the screen, and the whole record
// of what it told the X server about the window (overlay_record.hpp). The
// shell pushes one wanted state a frame before drawing, and the region it
// drew before the swap; overlay_requests says what goes out, and only the
// difference does.
#include <cstdint>
#include <optional>

#include "base/clock.hpp"
#include "base/geometry.hpp"
#include "overlay_x11/gamescope_overlay.hpp"
#include "overlay_x11/overlay_record.hpp"
#include "platform_linux/x11.hpp"

struct OverlayWindow {
  X11 x11;
  std::uint32_t window = 0;
  bool opaque = false;  // the window has no alpha: cut to the drawn region under a compositor too
  std::optional<GamescopeAtoms> gamescope;  // the window is gamescope's external overlay
  OverlayScreen screen;
  OverlaySent sent;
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

// What the frame drew, after the toolkit made its draw data and before the
// swap: the compositor looked for (at most once a second), then the window's
// shape and click catcher for it, and the fix-up once the first map made the
// window viewable.
void push_shape(OverlayWindow& overlay, const DrawnFrame& drawn, Clock::time_point now);

// Sends requests in order and records each in overlay.sent.
void send_requests(OverlayWindow& overlay, const std::vector<OverlayRequest>& requests, Clock::time_point now);
