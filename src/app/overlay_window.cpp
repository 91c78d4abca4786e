#include "app/overlay_window.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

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

// Steam's own interface (its library, the store) has this app id.
constexpr std::uint32_t steam_app_id = 769;
constexpr std::uint32_t fully_opaque = 0xffffffff;

bool steam_shown(const X11& x11, const GamescopeOverlay& gamescope) {
  const std::vector<std::uint32_t> app = x11.read_cardinals(x11.root, gamescope.focused_app_gfx);
  return !app.empty() && app.front() == steam_app_id;
}

void set_cardinal(const X11& x11, std::uint32_t window, xcb_atom_t property, std::uint32_t value) {
  xcb_change_property(x11.c(), XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 1, &value);
}

std::optional<GamescopeOverlay> watch_gamescope(const X11& x11) {
  static constexpr std::string_view names[] = {"GAMESCOPE_EXTERNAL_OVERLAY", "_NET_WM_WINDOW_OPACITY",
                                               "GAMESCOPE_FOCUSED_APP_GFX"};
  const auto atoms = intern_atoms(x11.c(), names);
  if (!atoms) return std::nullopt;
  GamescopeOverlay gamescope{.external_overlay = (*atoms)[0],
                             .opacity = (*atoms)[1],
                             .focused_app_gfx = (*atoms)[2],
                             .root = {0, 0, x11.screen_width, x11.screen_height}};
  // The root's size changes with the output's mode; what is on screen with every focus change.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x11.c(), x11.root, XCB_CW_EVENT_MASK, &mask);
  gamescope.steam_shown = steam_shown(x11, gamescope);
  return gamescope;
}

// Takes the root's events that came since the last frame.
void take_root_events(const X11& x11, GamescopeOverlay& gamescope) {
  bool app_changed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(x11.c())) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (configure->window == x11.root) gamescope.root = {0, 0, configure->width, configure->height};
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      app_changed = app_changed || (property->window == x11.root && property->atom == gamescope.focused_app_gfx);
    }
    std::free(event);
  }
  if (app_changed) gamescope.steam_shown = steam_shown(x11, gamescope);
}

// Hides the overlay as gamescope needs it: opacity 0 while it is still
// mapped, then unmapped; the next showing places and maps it anew.
void hide_from_gamescope(OverlayWindow& overlay) {
  GamescopeOverlay& gamescope = *overlay.gamescope;
  set_cardinal(overlay.x11, overlay.window, gamescope.opacity, 0);
  xcb_flush(overlay.x11.c());
  xcb_unmap_window(overlay.x11.c(), overlay.window);
  xcb_flush(overlay.x11.c());
  gamescope.shown = false;
  overlay.sent.placed.reset();
  overlay.sent.styled_at.reset();
}

}  // namespace

OverlayWindow create_overlay_window(X11 x11, std::uint32_t window, bool opaque, bool gamescope) {
  OverlayWindow overlay{.x11 = std::move(x11), .window = window, .sent = {.shape = {.opaque = opaque}}};
  set_input_hint(overlay.x11, window, false);
  set_mouse_passthrough(overlay.x11, window, true);
  if (gamescope) overlay.gamescope = watch_gamescope(overlay.x11);
  return overlay;
}

std::optional<PixelRect> push(OverlayWindow& overlay, const OverlayWanted& wanted, Clock::time_point now) {
  OverlaySent& sent = overlay.sent;
  const X11& x11 = overlay.x11;
  const std::uint32_t window = overlay.window;
  OverlayWanted wanted_here = wanted;
  if (overlay.gamescope) {
    // gamescope draws its overlay over the whole output, wherever the game is.
    GamescopeOverlay& gamescope = *overlay.gamescope;
    take_root_events(x11, gamescope);
    wanted_here.passthrough = true;  // it gets no input anyway
    if (!wanted.place || gamescope.steam_shown) {
      wanted_here.place.reset();
      if (gamescope.shown) hide_from_gamescope(overlay);
    } else {
      wanted_here.place = OverlayPlace{gamescope.root, 0};
      if (!gamescope.shown) {
        // Read by gamescope when the window is mapped, so set before each map.
        set_cardinal(x11, window, gamescope.external_overlay, 1);
        set_cardinal(x11, window, gamescope.opacity, fully_opaque);
      }
    }
  }
  const OverlaySends sends = overlay_sends(wanted_here, sent, now);
  if (sends.passthrough) {
    // In place before the overlay takes the mouse, gone before it lets clicks through.
    update_click_catcher(x11, sent.shape, window, !*sends.passthrough, sent.placed);
    set_mouse_passthrough(x11, window, *sends.passthrough);
  }
  const bool styled = sends.style.call && apply_overlay_styles(x11, window, sends.style.changed,
                                                               wanted_here.place->rect,
                                                               wanted_here.place->game_window);
  record_sends(sent, wanted_here, sends, styled, now);
  if (overlay.gamescope && wanted_here.place && sent.placed) overlay.gamescope->shown = true;
  return sent.placed;
}

void push_shape(OverlayWindow& overlay, const DrawnFrame& drawn) {
  OverlaySent& sent = overlay.sent;
  update_overlay_shape(overlay.x11, sent.shape, {.window = overlay.window,
                                                 .interactive = sent.passthrough == false,
                                                 .placed = sent.placed,
                                                 .width = drawn.width,
                                                 .height = drawn.height,
                                                 .picture_changed = drawn.picture_changed});
  finish_first_map(overlay);
}
