#include "app/overlay_window.hpp"

#include <utility>

#include "app/overlay_shape.hpp"
#include "platform_linux/passthrough.hpp"
#include "platform_linux/window_styling.hpp"

namespace {

// A reparenting window manager (openbox) drops an input shape set before it
// managed the window, and the input hint false that kept the first map from
// taking the focus would keep interact mode from ever getting it. Once the
// first styling has mapped the window and it is viewable, both are put right
// once; the frame's own pass-through command still goes out only on change.
void finish_first_map(OverlayWindow& overlay) {
  OverlaySent& sent = overlay.sent;
  if (sent.first_map_done || !sent.mapped || !window_viewable(overlay.x11, overlay.window)) return;
  set_mouse_passthrough(overlay.x11, overlay.window, sent.passthrough.value_or(true));
  set_input_hint(overlay.x11, overlay.window, true);
  sent.first_map_done = true;
}

}  // namespace

OverlayWindow create_overlay_window(X11 x11, std::uint32_t window, bool opaque) {
  OverlayWindow overlay{.x11 = std::move(x11), .window = window, .sent = {.shape = {.opaque = opaque}}};
  set_input_hint(overlay.x11, window, false);
  set_mouse_passthrough(overlay.x11, window, true);
  return overlay;
}

std::optional<PixelRect> push(OverlayWindow& overlay, const OverlayWanted& wanted, Clock::time_point now,
                              const DrawnFrame& drawn) {
  OverlaySent& sent = overlay.sent;
  const X11& x11 = overlay.x11;
  const std::uint32_t window = overlay.window;
  const OverlaySender sender{
      .passthrough =
          [&](bool on) {
            // In place before the overlay takes the mouse, gone before it lets clicks through.
            update_click_catcher(x11, sent.shape, window, !on, sent.placed);
            set_mouse_passthrough(x11, window, on);
          },
      .style = [&](bool changed, const OverlayPlace& place) {
        return apply_overlay_styles(x11, window, changed, place.rect, place.game_window);
      }};
  send_overlay(sent, wanted, now, sender);
  update_overlay_shape(x11, sent.shape, {.window = window,
                                         .interactive = sent.passthrough == false,
                                         .placed = sent.placed,
                                         .width = drawn.width,
                                         .height = drawn.height,
                                         .picture_changed = drawn.picture_changed});
  finish_first_map(overlay);
  return sent.placed;
}
