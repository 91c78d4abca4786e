/*
 * Carries out the requests that overlay_requests lists and writes each outcome into overlay.sent,
 * which the next list is made from. After create_overlay_window, a frame calls push before
 * drawing, for the place and the pass-through, and push_shape after it, for the shape and the
 * click catcher. The compositor is looked for in push_shape only, so push works with the state
 * found by an earlier frame.
 */
#include "overlay_x11/overlay_window.hpp"

#include <type_traits>
#include <utility>

#include "overlay_x11/passthrough.hpp"
#include "overlay_x11/window_shape.hpp"
#include "overlay_x11/window_styling.hpp"

namespace rq = overlay_request;

namespace {

// Sends one request; true when it went through (see record_request).
bool send(OverlayWindow& overlay, const OverlayRequest& request) {
  const X11& x11 = overlay.x11;
  const std::uint32_t window = overlay.window;
  ShapeKeeper& shape = overlay.sent.shape;
  return std::visit(
      [&](const auto& r) -> bool {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rq::ExternalOverlay>) {
          // overlay.gamescope is set here: this request and Opacity are listed only when
          // screen.gamescope is, and create_overlay_window fills the two together.
          set_cardinal(x11, window, overlay.gamescope->external_overlay, r.value);
          return true;
        } else if constexpr (std::is_same_v<R, rq::Opacity>) {
          set_cardinal(x11, window, overlay.gamescope->opacity, r.value);
          return true;
        } else if constexpr (std::is_same_v<R, rq::Flush>) {
          return xcb_flush(x11.c()) > 0;
        } else if constexpr (std::is_same_v<R, rq::Unmap>) {
          xcb_unmap_window(x11.c(), window);
          return true;
        } else if constexpr (std::is_same_v<R, rq::PlaceCatcher>) {
          return set_click_catcher(x11, shape.catcher, window, r.rect, shape.catcher_shown);
        } else if constexpr (std::is_same_v<R, rq::RemoveCatcher>) {
          return set_click_catcher(x11, shape.catcher, window, std::nullopt, true);
        } else if constexpr (std::is_same_v<R, rq::Passthrough>) {
          return set_mouse_passthrough(x11, window, r.on);
        } else if constexpr (std::is_same_v<R, rq::Style>) {
          return apply_overlay_styles(x11, window, r.changed, r.place.rect, r.place.game_window);
        } else if constexpr (std::is_same_v<R, rq::Shape>) {
          return set_bounding_shape(x11, window, r.shape);
        } else if constexpr (std::is_same_v<R, rq::FinishFirstMap>) {
          // False leaves first_map_done unset, so the request comes again with the next
          // push_shape. Once the window is viewable it counts as done, whatever
          // set_mouse_passthrough returns.
          if (!window_viewable(x11, window)) return false;
          set_mouse_passthrough(x11, window, r.passthrough);
          set_input_hint(x11, window, true);
          return true;
        }
      },
      request);
}

// Whether a compositor blends the window, looked for at most once a second.
void look_for_compositor(OverlayWindow& overlay) {
  OverlayScreen& screen = overlay.screen;
  const Clock::time_point now = Clock::now();
  const bool was_composited = screen.composited;
  if (compositor_check_due(screen, now)) {
    // Without an answer the last known state stands, yet the time is stamped below, so the next
    // try waits the full interval.
    if (const std::optional<bool> running = compositor_running(overlay.x11)) {
      // An opaque window counts as not blended even while a compositor runs, so it is still cut to
      // the region drawn.
      screen.composited = *running && !overlay.opaque;
    }
    screen.compositor_checked_at = now;
  }
  // Worked out on every call, also when no check was due, so a change is reported to one
  // push_shape and then cleared.
  screen.compositor_changed = screen.composited != was_composited;
}

}  // namespace

OverlayWindow create_overlay_window(X11 x11, std::uint32_t window, bool opaque, bool gamescope) {
  OverlayWindow overlay{.x11 = std::move(x11), .window = window, .opaque = opaque};
  set_input_hint(overlay.x11, window, false);
  // Not written to overlay.sent, so the first push still finds the pass-through unsent and sends
  // it.
  set_mouse_passthrough(overlay.x11, window, true);
  if (gamescope) {
    // If the watch fails, both gamescope members stay unset and the window is handled as on an
    // ordinary X screen.
    if (std::optional<GamescopeWatch> watch = watch_gamescope(overlay.x11)) {
      overlay.gamescope = watch->atoms;
      overlay.screen.gamescope = watch->screen;
    }
  }
  return overlay;
}

void send_requests(OverlayWindow& overlay, const std::vector<OverlayRequest>& requests, Clock::time_point now) {
  for (const OverlayRequest& request : requests) {
    // Each outcome is recorded before the next request goes out, because send reads catcher_shown
    // from the same record.
    record_request(overlay.sent, request, send(overlay, request), now);
  }
}

std::optional<PixelRect> push(OverlayWindow& overlay, const OverlayWanted& wanted, Clock::time_point now) {
  if (overlay.gamescope) take_root_events(overlay.x11, *overlay.gamescope, *overlay.screen.gamescope);
  OverlayWanted before_drawing = wanted;
  // overlay_requests chooses its pass by drawn; left filled, it would skip the place and the
  // pass-through.
  before_drawing.drawn.reset();
  send_requests(overlay, overlay_requests(before_drawing, overlay.sent, overlay.screen, now), now);
  // Empty while hidden or before a styling succeeds; after a failed move it is still the old
  // place.
  return overlay.sent.placed;
}

void push_shape(OverlayWindow& overlay, const DrawnFrame& drawn, Clock::time_point now) {
  look_for_compositor(overlay);
  const std::vector<OverlayRequest> requests =
      overlay_requests({.drawn = drawn}, overlay.sent, overlay.screen, now);
  // Kept under a compositor too, so the region is at hand if the compositor stops before the
  // picture changes.
  if (drawn.region) overlay.sent.shape.drawn = *drawn.region;
  send_requests(overlay, requests, now);
}
