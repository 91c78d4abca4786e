#include "overlay_x11/window_styling.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "platform_linux/x11.hpp"

namespace {

constexpr std::uint32_t hint_input = 1;  // InputHint flag

// Errors of earlier unchecked requests pile up in the event queue of a
// connection nobody reads events from; they carry nothing we act on.
void discard_pending_events(xcb_connection_t* c) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
}

bool sent(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  return cookie.sequence != 0 && xcb_connection_has_error(c) == 0;
}

void send_wm_state(const X11& x11, xcb_window_t window, xcb_atom_t first, xcb_atom_t second) {
  // Add both; the source is a normal application.
  send_to_window_manager(x11, window, x11.atoms.net_wm_state, {1, first, second, 1, 0});
}

// The child of the root that holds window (its frame under a reparenting
// window manager, the window itself otherwise); nothing on a failed request.
std::optional<xcb_window_t> top_level(const X11& x11, xcb_window_t window) {
  constexpr int max_depth = 8;
  for (int depth = 0; depth < max_depth; ++depth) {
    const auto tree =
        await_reply(x11.c(), xcb_query_tree(x11.c(), window), xcb_query_tree_reply);
    if (!tree) return std::nullopt;
    if (tree->parent == x11.root) return window;
    if (tree->parent == XCB_WINDOW_NONE) return std::nullopt;
    window = tree->parent;
  }
  return std::nullopt;
}

// Where the overlay goes in the stacking order. Raising it above everything
// would put it over screen lockers, notifications and other programs' menus
// too, so with a game it only ever rises to directly above the game's
// top-level window, and only when it is below it. It is not lowered when it is
// higher already: a window manager that raises the game on a click stacks it
// below its own top window, and an overlay left above that stays visible.
enum class Restack { to_top, above_game, keep };
struct StackingPlan {
  Restack restack = Restack::to_top;
  xcb_window_t sibling = XCB_WINDOW_NONE;
};

StackingPlan stacking_plan(const X11& x11, xcb_window_t window, xcb_window_t game) {
  if (game == XCB_WINDOW_NONE || game == window) return {};
  const auto root_cookie = xcb_query_tree(x11.c(), x11.root);  // answered while the walk goes on
  const auto game_top = top_level(x11, game);
  const auto tree = await_reply(x11.c(), root_cookie, xcb_query_tree_reply);
  if (!game_top || !tree || *game_top == window) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  const xcb_window_t* own_at = std::find(children, children + count, window);
  const xcb_window_t* game_at = std::find(children, children + count, *game_top);
  // A managed overlay (a test's window) is no sibling of the game's frame.
  if (own_at == children + count || game_at == children + count) return {};
  if (own_at > game_at) return {Restack::keep};
  return {Restack::above_game, *game_top};
}

bool style(const X11& x11, xcb_window_t window, bool changed, std::int32_t x, std::int32_t y,
           std::int32_t width, std::int32_t height, xcb_window_t game) {
  xcb_connection_t* c = x11.c();
  discard_pending_events(c);
  const StackingPlan stacking = stacking_plan(x11, window, game);
  if (!sent(c, xcb_map_window(c, window))) return false;
  if (changed) {
    send_wm_state(x11, window, x11.atoms.net_wm_state_skip_taskbar,
                  x11.atoms.net_wm_state_skip_pager);
    send_wm_state(x11, window, x11.atoms.net_wm_state_above, 0);
  }
  // Values go in the order of their mask bits: x, y, width, height, sibling, stack mode.
  std::array<std::uint32_t, 6> values = {
      static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
      static_cast<std::uint32_t>(std::max(width, 1)),
      static_cast<std::uint32_t>(std::max(height, 1)), XCB_STACK_MODE_ABOVE, 0};
  std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                       XCB_CONFIG_WINDOW_HEIGHT;
  if (stacking.restack == Restack::to_top) mask |= XCB_CONFIG_WINDOW_STACK_MODE;
  if (stacking.restack == Restack::above_game) {
    mask |= XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE;
    values[4] = stacking.sibling;
    values[5] = XCB_STACK_MODE_ABOVE;
  }
  if (!sent(c, xcb_configure_window(c, window, mask, values.data()))) return false;
  return xcb_flush(c) > 0;
}

}  // namespace

bool apply_overlay_styles(const X11& x11, std::uint32_t own_window, bool changed, const PixelRect& rect,
                          std::uint32_t game_window) {
  if (style(x11, own_window, changed, rect.x, rect.y, rect.width, rect.height, game_window)) return true;
  xcb_flush(x11.c());  // what went out before the failure
  return false;
}

bool set_input_hint(const X11& x11, std::uint32_t window, bool accepts_focus) {
  std::vector<std::uint32_t> hints = x11.read_card32(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
  hints.resize(9, 0);  // flags, input, initial state, icon pixmap/window/x/y/mask, group
  hints[0] |= hint_input;
  hints[1] = accepts_focus ? 1 : 0;
  xcb_change_property(x11.c(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  return xcb_flush(x11.c()) > 0;
}

bool window_viewable(const X11& x11, std::uint32_t window) {
  const auto attributes = await_reply(x11.c(), xcb_get_window_attributes(x11.c(), window),
                                      xcb_get_window_attributes_reply);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}
