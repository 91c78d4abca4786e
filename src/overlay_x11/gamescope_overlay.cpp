/*
 * Keeps track of the root window's size and of whether Steam's interface has the focus.
 * watch_gamescope subscribes to the root and fills the first GamescopeScreen; after that
 * take_root_events brings it up to date from queued events.
 */
#include "overlay_x11/gamescope_overlay.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Steam's own interface (its library, the store) has this app id.
constexpr std::uint32_t steam_app_id = 769;

bool steam_shown(const X11& x11, const GamescopeAtoms& atoms) {
  return x11.read_cardinal(x11.root, atoms.focused_app_gfx) == steam_app_id;
}

}  // namespace

std::optional<GamescopeWatch> watch_gamescope(const X11& x11) {
  static constexpr std::string_view names[] = {"GAMESCOPE_EXTERNAL_OVERLAY", "_NET_WM_WINDOW_OPACITY",
                                               "GAMESCOPE_FOCUSED_APP_GFX"};
  const auto atoms = intern_atoms(x11.c(), names);
  if (!atoms) return std::nullopt;
  // The indexes follow the order of names above.
  GamescopeWatch watch{.atoms = {.external_overlay = (*atoms)[0],
                                 .opacity = (*atoms)[1],
                                 .focused_app_gfx = (*atoms)[2]},
                       .screen = {.root = {0, 0, x11.screen_width, x11.screen_height}}};
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Subscribes before the focused app is first read, so a change right after that read still
  // arrives as an event.
  xcb_change_window_attributes(x11.c(), x11.root, XCB_CW_EVENT_MASK, &mask);
  watch.screen.steam_shown = steam_shown(x11, watch.atoms);
  return watch;
}

void take_root_events(const X11& x11, const GamescopeAtoms& atoms, GamescopeScreen& screen) {
  bool app_changed = false;
  // Empties the connection's whole queue; events of other kinds are dropped here, so no later
  // reader will find them.
  while (xcb_generic_event_t* event = xcb_poll_for_event(x11.c())) {
    // The top bit marks events made with SendEvent; without the mask those would match neither
    // type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (configure->window == x11.root) screen.root = {0, 0, configure->width, configure->height};
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      app_changed = app_changed || (property->window == x11.root && property->atom == atoms.focused_app_gfx);
    }
    std::free(event);
  }
  // One read after the loop is enough, however many focus changes were queued.
  if (app_changed) screen.steam_shown = steam_shown(x11, atoms);
}

void set_cardinal(const X11& x11, std::uint32_t window, xcb_atom_t property, std::uint32_t value) {
  xcb_change_property(x11.c(), XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 1, &value);
}
