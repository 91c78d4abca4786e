#pragma once
// What the X server has been told about the overlay window, kept in one
// record by the X11 shell, and the one place where what the frame wants is
// held against it. The frame says each frame what it wants (the mouse
// pass-through, and where the window goes while it follows the game); the
// shell sends only the difference (overlay_sends), in the order the window
// needs it, and records what went out (record_sends).
#include <cstdint>
#include <optional>

#include "app/frame_rules.hpp"
#include "app/visible_region.hpp"
#include "base/clock.hpp"
#include "base/geometry.hpp"

// Where the overlay window goes: over the game's client window (0: no game
// was found, and the rectangle is a one-pixel stand-in).
struct OverlayPlace {
  PixelRect rect{0, 0, 1, 1};
  std::uint32_t game_window = 0;
};

// What the frame wants of the overlay window this frame.
struct OverlayWanted {
  bool passthrough = true;            // clicks go through to the game
  std::optional<OverlayPlace> place;  // nothing while the windows hide
};

// Everything already sent for the overlay window.
struct OverlaySent {
  std::optional<bool> passthrough;  // nothing before the first frame's
  std::optional<PixelRect> placed;  // where the last styling that went through put it
  std::optional<Clock::time_point> styled_at;  // the last styling, whatever its result
  bool mapped = false;          // a styling went through, which maps the window
  bool first_map_done = false;  // the fix-up after the first map (gui_loop.cpp) was sent
  ShapeKeeper shape;            // its shape, the click catcher, the compositor seen
};

// What goes out this frame: a pass-through change first, then the styling.
struct OverlaySends {
  std::optional<bool> passthrough;
  StylingStep style;
};
OverlaySends overlay_sends(const OverlayWanted& wanted, const OverlaySent& sent, Clock::time_point now);

// Records in `sent` what went out: the pass-through, and the styling with
// whether it went through (styled). Where the window is now: the place the
// frame lays its windows out in.
std::optional<PixelRect> record_sends(OverlaySent& sent, const OverlayWanted& wanted, const OverlaySends& sends,
                                      bool styled, Clock::time_point now);
