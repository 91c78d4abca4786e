#pragma once
// What the X server has been told about the overlay window, kept in one
// record (OverlaySent), and the one place where what the frame wants is held
// against it: overlay_requests gives every request that must go out, in
// order, and the overlay window (overlay_window.hpp) sends them and records
// each with record_request. Pure: no connection, no toolkit.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/geometry.hpp"
#include "overlay_x11/window_shape.hpp"

// Where the overlay window goes: over the game's client window (0: no game
// was found, and the rectangle is a one-pixel stand-in).
struct OverlayPlace {
  PixelRect rect{0, 0, 1, 1};
  std::uint32_t game_window = 0;
  bool operator==(const OverlayPlace&) const = default;
};

// What the frame drew, after the toolkit made its draw data: the region it
// drew into, in window pixels (union of rectangles, sorted), handed in when
// the picture changed; nothing when it is the last picture's again.
struct DrawnFrame {
  std::optional<std::vector<PixelRect>> region;
};

// What the frame wants of the overlay window. Before the windows are drawn
// (drawn empty): the pass-through and the place. After (drawn given): the
// shape for what was drawn; the pass-through and the place went out before.
struct OverlayWanted {
  bool passthrough = true;            // clicks go through to the game
  std::optional<OverlayPlace> place;  // nothing while the windows hide
  std::optional<DrawnFrame> drawn;
};

// The window's shape as sent, and its click catcher.
struct ShapeKeeper {
  std::optional<BoundingShape> sent;  // nothing before the first shape went out
  std::vector<PixelRect> drawn;       // the region of the last picture handed in
  std::uint32_t catcher = 0;   // the click catcher's window, created when first shown
  bool catcher_shown = false;  // the click catcher is on screen
  std::optional<PixelRect> catcher_at;  // where it was last placed
  bool catcher_restack = false;  // the overlay was restacked: put the catcher under it again
};

// What gamescope was told about its external overlay (server 0's window).
struct GamescopeSent {
  std::optional<std::uint32_t> external_overlay;  // GAMESCOPE_EXTERNAL_OVERLAY
  std::optional<std::uint32_t> opacity;           // _NET_WM_WINDOW_OPACITY
};

// Everything already sent for the overlay window.
struct OverlaySent {
  std::optional<bool> passthrough;  // nothing before the first frame's
  std::optional<PixelRect> placed;  // where the last styling that went through put it
  std::optional<Clock::time_point> styled_at;  // the last styling, whatever its result
  bool mapped = false;          // a styling went through, which maps it (under gamescope: unmapped by a hide)
  bool first_map_done = false;  // the fix-up after the first map was sent
  ShapeKeeper shape;            // its shape and the click catcher
  GamescopeSent gamescope;
};

// What gamescope's server 0 says (its root's events): the output's size and
// whether Steam's own interface is on screen.
struct GamescopeScreen {
  PixelRect root{0, 0, 1, 1};
  bool steam_shown = false;  // the focused app on screen is Steam's (app id 769)
};

// What the window's connection has seen of the screen.
struct OverlayScreen {
  bool composited = true;           // a compositor blends the window (never one without alpha)
  bool compositor_changed = false;  // the last look found one started or stopped
  std::optional<Clock::time_point> compositor_checked_at;
  std::optional<GamescopeScreen> gamescope;  // the window is gamescope's external overlay
};

// A compositor may start or stop at any time: it is looked for at most every second.
inline constexpr std::chrono::milliseconds compositor_check_interval{1000};
bool compositor_check_due(const OverlayScreen& screen, Clock::time_point now);

// The shape to send, or nothing when the window already has the wanted one.
std::optional<BoundingShape> shape_to_send(const ShapeKeeper& keeper, const BoundingShape& wanted);

struct StylingStep {
  bool call = false;     // call apply_overlay_styles this frame
  bool changed = false;  // its "changed" argument
  bool stamp = false;    // set styled_at = now afterwards (whatever the result)
};

// Restyle at once when the target moved or resized, and at least every 2 s.
StylingStep styling_step(std::optional<PixelRect> applied_rect,
                         std::optional<Clock::time_point> styles_applied_at, PixelRect target,
                         Clock::time_point now);

// The requests, one struct each.
namespace overlay_request {
struct ExternalOverlay {  // gamescope's flag, read when the window is mapped
  std::uint32_t value = 0;
};
struct Opacity {  // _NET_WM_WINDOW_OPACITY, read by gamescope when mapped; 0 stops its painting
  std::uint32_t value = 0;
};
struct Flush {};  // what is queued goes out now
struct Unmap {};  // hidden; the next styling maps it again
struct PlaceCatcher {  // the click catcher directly below the overlay, over rect (root coordinates)
  PixelRect rect;
};
struct RemoveCatcher {};
struct Passthrough {  // the input shape: empty (clicks go through) or whole
  bool on = true;
};
struct Style {  // apply_overlay_styles: map, state hints when changed, place and restack
  OverlayPlace place;
  bool changed = false;
  bool stamp = false;  // counts as the styling of now, whatever its result
};
struct Shape {  // the bounding shape (nothing: the whole window)
  BoundingShape shape;
};
struct FinishFirstMap {  // once viewable: the pass-through again and the input hint true
  bool passthrough = true;
};
}  // namespace overlay_request

using OverlayRequest =
    std::variant<overlay_request::ExternalOverlay, overlay_request::Opacity, overlay_request::Flush,
                 overlay_request::Unmap, overlay_request::PlaceCatcher, overlay_request::RemoveCatcher,
                 overlay_request::Passthrough, overlay_request::Style, overlay_request::Shape,
                 overlay_request::FinishFirstMap>;

// Every request that brings the window from what was sent to what is
// wanted, in the order they go out.
//
// Before the windows are drawn: under gamescope the window is its external
// overlay over the whole output (screen.gamescope->root) wherever the game
// is, never takes input, and hides while the frame hides the windows or
// Steam's interface is on screen: opacity 0 while still mapped, then unmapped
// (gamescope keeps painting an unmapped overlay's last picture); before each
// map the flag and full opacity, which gamescope reads at the map. Then a
// change of the pass-through, with the click catcher in place before the
// overlay takes the mouse and gone before it lets clicks through; then the
// styling, at once when the place changed and again every 2 s.
//
// After the windows are drawn: without a compositor the window is cut to the
// region drawn (with one it keeps its whole rectangle), sent only when it
// differs from the shape sent; the click catcher follows the window while
// the overlay takes the mouse; once the first styling mapped the window, the
// fix-up after the first map (a reparenting window manager drops an input
// shape set before it managed the window, and the input hint false that kept
// the first map from taking the focus would keep interact mode from ever
// getting it).
std::vector<OverlayRequest> overlay_requests(const OverlayWanted& wanted, const OverlaySent& sent,
                                             const OverlayScreen& screen, Clock::time_point now);

// Records in sent that request went out; done: it went through (for a
// FinishFirstMap: the window was viewable and the fix-up went out). A
// styling that failed leaves the window unplaced, so the next frame sends it
// again as a change; a pass-through is recorded whatever its result.
void record_request(OverlaySent& sent, const OverlayRequest& request, bool done, Clock::time_point now);
