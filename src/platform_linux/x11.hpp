#pragma once
// An X11 connection, the atoms it interns and the readers of window
// properties. Failed requests give empty results. Every connection is passed
// explicitly to what uses it: the program keeps none in a static or per thread.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "base/geometry.hpp"

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeReply>;

// Waits for the reply of cookie; an error reply or a broken connection gives
// an empty pointer (the error is freed too).
template <class Cookie, class ReplyFn>
auto await_reply(xcb_connection_t* c, Cookie cookie, ReplyFn reply_fn) {
  using Reply = std::remove_pointer_t<
      std::invoke_result_t<ReplyFn, xcb_connection_t*, Cookie, xcb_generic_error_t**>>;
  xcb_generic_error_t* error = nullptr;
  XcbReply<Reply> reply(reply_fn(c, cookie, &error));
  std::free(error);
  if (error != nullptr) reply.reset();
  return reply;
}

// The atoms every connection interns when it opens, in this order: the
// X11Atoms field and the atom's name. Predefined atoms (WM_CLASS, WM_NAME,
// STRING, CARDINAL, ...) are not interned; they are xcb's XCB_ATOM_*.
#define OVERLAY_X11_ATOMS(atom)                                  \
  atom(net_client_list, "_NET_CLIENT_LIST")                      \
  atom(net_active_window, "_NET_ACTIVE_WINDOW")                  \
  atom(net_wm_pid, "_NET_WM_PID")                                \
  atom(net_wm_state, "_NET_WM_STATE")                            \
  atom(net_wm_state_hidden, "_NET_WM_STATE_HIDDEN")              \
  atom(wm_state, "WM_STATE")                                     \
  atom(net_wm_state_above, "_NET_WM_STATE_ABOVE")                \
  atom(net_wm_state_skip_taskbar, "_NET_WM_STATE_SKIP_TASKBAR")  \
  atom(net_wm_state_skip_pager, "_NET_WM_STATE_SKIP_PAGER")      \
  atom(net_wm_name, "_NET_WM_NAME")                              \
  atom(utf8_string, "UTF8_STRING")

struct X11Atoms {
#define OVERLAY_X11_ATOM_FIELD(field, name) xcb_atom_t field = XCB_NONE;
  OVERLAY_X11_ATOMS(OVERLAY_X11_ATOM_FIELD)
#undef OVERLAY_X11_ATOM_FIELD
  // _NET_WM_CM_S<n> of the connection's screen, owned by a compositing
  // manager; its name depends on the screen, so it is not in the list.
  xcb_atom_t net_wm_cm_selection = XCB_NONE;
};

// Interns every name in one round trip: all requests go out before the first
// reply is read. The atoms come in the order of the names; the error text
// names the first one that failed.
std::expected<std::vector<xcb_atom_t>, std::string> intern_atoms(
    xcb_connection_t* c, std::span<const std::string_view> names);

struct X11 {
  XcbConnection connection;
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
  xcb_window_t root = 0;
  X11Atoms atoms;

  // Connects to the display named (empty: DISPLAY) and interns the atoms;
  // the text says what failed. Every X11 connection of the program is opened
  // here: the overlay window's, the game lookup's, the probe's and the global
  // hotkey service's.
  static std::expected<X11, std::string> open(const std::string& display = {});
  // The same over fd, a socket already connected to the local display named
  // (":N"; its first screen), with the cookie xcb_connect would send there.
  // The fd belongs to the connection from here on, also when this fails.
  static std::expected<X11, std::string> open_socket(int fd, const std::string& display);

  xcb_connection_t* c() const { return connection.get(); }

  // Property readers. Each checks the reply before it reads the value: its
  // type when a type is asked for (the server sends no value for another
  // one), its format where the value is read as numbers, and that the length
  // fits the reply. What fails a check reads as empty, like a missing
  // property or a failed request. At most 1024 32-bit units are read.
  // Format-32 values, of any type unless one is given (the lookup rules take
  // the window manager's lists and pids whatever type they were written with).
  std::vector<std::uint32_t> read_card32(xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY) const;
  // The same for a property that must have its proper type.
  std::vector<std::uint32_t> read_cardinals(xcb_window_t window, xcb_atom_t property) const {
    return read_card32(window, property, XCB_ATOM_CARDINAL);
  }
  // The first of them; nothing for an empty or missing property.
  std::optional<std::uint32_t> read_cardinal(xcb_window_t window, xcb_atom_t property) const {
    const std::vector<std::uint32_t> values = read_cardinals(window, property);
    if (values.empty()) return std::nullopt;
    return values.front();
  }
  std::vector<xcb_window_t> read_window_ids(xcb_window_t window, xcb_atom_t property) const {
    return read_card32(window, property, XCB_ATOM_WINDOW);
  }
  // A property of the given type, its value bytes decoded as lower-case
  // UTF-8 (NULs kept).
  std::string read_text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
};

// A 32-bit client message about window; data are its five values.
xcb_client_message_event_t client_message(xcb_window_t window, xcb_atom_t type,
                                          const std::array<std::uint32_t, 5>& data);

// A client message about window to the window manager (sent to the root
// window with the substructure masks, as the window manager protocols ask);
// data are its five 32-bit values.
void send_to_window_manager(const X11& x11, xcb_window_t window, xcb_atom_t type,
                            const std::array<std::uint32_t, 5>& data);

// A connection to one display that is opened again once it broke: the
// game lookup keeps one, so a lookup that finds its server gone and back
// (an X server restarted under the game) follows the new one.
struct X11Link {
  std::string display;  // empty: DISPLAY
  std::optional<X11> x11;

  // The connection, opened when missing or broken; nothing when it cannot be
  // opened (the next call tries again).
  X11* get();
};

// Property requests sent now and answered later, so several go out in one
// round trip. At most long_length 32-bit units of value are asked for.
inline constexpr std::uint32_t property_long_length = 1024;  // 4096 bytes of value

// A GetProperty request, for the given type or for any (XCB_GET_PROPERTY_TYPE_ANY).
struct PropertyRequest {
  xcb_get_property_cookie_t cookie;
  xcb_atom_t type;
};

// Its reply; with a type asked for, it holds a value only when the property has that type.
struct PropertyReply {
  XcbReply<xcb_get_property_reply_t> reply;  // empty on a failed request
  xcb_atom_t type;
};

PropertyRequest request_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                 xcb_atom_t type, std::uint32_t long_length = property_long_length);
PropertyReply property_reply(xcb_connection_t* c, const PropertyRequest& request);
// The format-32 values of a reply, in place; empty for any other format.
std::span<const std::uint32_t> card32_values(const PropertyReply& reply);
// The value bytes of a reply, whatever its format, in place.
std::string_view property_bytes(const PropertyReply& reply);

XcbReply<xcb_query_tree_reply_t> query_tree(xcb_connection_t* c, xcb_window_t window);

