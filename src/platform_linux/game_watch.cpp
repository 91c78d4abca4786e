#include "platform_linux/game_watch.hpp"

#include <fcntl.h>

#include "platform_linux/game_target.hpp"

std::expected<GameWatch, std::string> open_game_watch() {
  auto x11 = X11::open();
  if (!x11) return std::unexpected(x11.error());
  xcb_connection_t* c = x11->c();
  // Processes the watcher starts must not inherit the display connection.
  const int fd = xcb_get_file_descriptor(c);
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  const xcb_void_cookie_t cookie =
      xcb_change_window_attributes_checked(c, x11->root, XCB_CW_EVENT_MASK, &mask);
  if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
    std::free(error);
    return std::unexpected(std::string("cannot listen to the root window"));
  }
  return GameWatch{std::move(*x11)};
}

int game_watch_fd(const GameWatch& watch) { return xcb_get_file_descriptor(watch.x11.c()); }

std::expected<bool, std::string> take_watch_events(GameWatch& watch) {
  xcb_connection_t* c = watch.x11.c();
  bool relevant = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
    switch (event->response_type & ~0x80) {
      case XCB_MAP_NOTIFY:
      case XCB_UNMAP_NOTIFY:
      case XCB_DESTROY_NOTIFY:
      case XCB_REPARENT_NOTIFY:
        relevant = true;
        break;
      case XCB_PROPERTY_NOTIFY: {
        // The root's other properties (the active window above all) change
        // all the time and say nothing about which windows exist.
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        relevant |= property->atom == watch.x11.atoms.net_client_list;
        break;
      }
      default:  // moves and restacking of any window: not our business
        break;
    }
    std::free(event);
  }
  if (xcb_connection_has_error(c) != 0) {
    return std::unexpected(std::string("the connection to the X server was lost"));
  }
  return relevant;
}

GameWatchSeen look_for_game(const GameWatch& watch) {
  const X11& x11 = watch.x11;
  xcb_connection_t* c = x11.c();
  // The client list as the window manager publishes it: present (of any
  // length, empty included) or not there at all.
  const PropertyReply list =
      property_reply(c, request_property(c, x11.root, x11.atoms.net_client_list, XCB_GET_PROPERTY_TYPE_ANY));
  if (list.reply && list.reply->type != XCB_NONE) {
    const std::span<const xcb_window_t> listed = card32_values(list);
    if (find_game_among(x11, listed, true)) return {.shown = true, .present = true, .listed = true};
    return {.shown = false, .present = find_game_among(x11, listed, false).has_value(), .listed = true};
  }
  const bool shown = find_game(x11, XCB_NONE).has_value();
  return {.shown = shown, .present = shown, .listed = false};
}
