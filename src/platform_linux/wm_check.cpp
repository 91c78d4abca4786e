#include "platform_linux/wm_check.hpp"

#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "base/diagnostic.hpp"
#include "platform_linux/x11.hpp"

namespace {

// The window the mark names, if the mark is there and well formed.
std::optional<xcb_window_t> marked_window(const X11& x11, xcb_atom_t mark) {
  const std::vector<xcb_window_t> ids = x11.read_window_ids(x11.root, mark);
  if (ids.empty() || ids.front() == XCB_NONE) return std::nullopt;
  return ids.front();
}

bool window_exists(xcb_connection_t* c, xcb_window_t window) {
  return await_reply(c, xcb_get_window_attributes(c, window), xcb_get_window_attributes_reply) != nullptr;
}

}  // namespace

std::optional<std::uint32_t> remove_stale_wm_check(const X11& x11) {
  xcb_connection_t* c = x11.c();
  // Not interned when no window manager ever set it: nothing to look at.
  const auto interned =
      await_reply(c, xcb_intern_atom(c, 1, 24, "_NET_SUPPORTING_WM_CHECK"), xcb_intern_atom_reply);
  if (!interned || interned->atom == XCB_NONE) return std::nullopt;
  const xcb_atom_t mark = interned->atom;
  // A quick look first: a live window manager's mark needs no grab.
  if (const auto window = marked_window(x11, mark); !window || window_exists(c, *window)) return std::nullopt;

  xcb_grab_server(c);
  std::optional<std::uint32_t> removed;
  if (const auto window = marked_window(x11, mark); window && !window_exists(c, *window)) {
    xcb_delete_property(c, x11.root, mark);
    removed = *window;
  }
  xcb_ungrab_server(c);
  // A round trip: the deletion and the ungrab have reached the server
  // before the toolkit connects.
  (void)await_reply(c, xcb_get_input_focus(c), xcb_get_input_focus_reply);
  return removed;
}

void clear_stale_wm_check() {
  auto x11 = X11::open();  // the toolkit's display, for this look only
  if (!x11) return;
  const auto removed = remove_stale_wm_check(*x11);
  if (!removed) return;
  print_diagnostic(fmt::format(
      "[x11] the window manager's mark on the root window (_NET_SUPPORTING_WM_CHECK) named "
      "window 0x{:x}, which is gone: removed it, the window manager has ended\n",
      *removed));
}
