#include "platform_linux/x11.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "platform_linux/text_rules.hpp"

namespace {

// Predefined atoms, used by number.
constexpr xcb_atom_t atom_wm_class = 67;
constexpr xcb_atom_t atom_wm_name = 39;
constexpr xcb_atom_t atom_string = 31;

constexpr std::uint32_t property_long_length = 1024;  // 4096 bytes of value at most

// The connection of this thread; with_x11 is the only way in.
thread_local std::optional<X11> CONNECTION;

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the connection to the X server failed or was refused";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an X11 extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "request too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED: return "file descriptor passing failed";
    default: return fmt::format("X11 connection error {}", code);
  }
}

std::string display_name() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

XcbReply<xcb_query_tree_reply_t> query_tree(xcb_connection_t* c, xcb_window_t window) {
  return await_reply(c, xcb_query_tree(c, window), xcb_query_tree_reply);
}

std::optional<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  if (n < 0) return std::nullopt;
  return content;
}

bool contains(const std::string& text, const std::string& pattern) {
  return text.find(pattern) != std::string::npos;
}

}  // namespace

std::expected<X11, std::string> X11::open() {
  int screen_number = 0;
  XcbConnection connection(xcb_connect(nullptr, &screen_number));
  if (const int error = xcb_connection_has_error(connection.get()); error != 0) {
    return std::unexpected(
        fmt::format("cannot open X11 display \"{}\": {}", display_name(), connection_error_text(error)));
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::unexpected(std::string("the X11 display has no screen"));

  X11 x11;
  x11.root = screens.data->root;
  x11.screen_width = screens.data->width_in_pixels;
  x11.screen_height = screens.data->height_in_pixels;
  const std::array<std::pair<const char*, xcb_atom_t*>, 11> names = {{
      {"_NET_CLIENT_LIST", &x11.atoms.net_client_list},
      {"_NET_ACTIVE_WINDOW", &x11.atoms.net_active_window},
      {"_NET_WM_PID", &x11.atoms.net_wm_pid},
      {"_NET_WM_STATE", &x11.atoms.net_wm_state},
      {"_NET_WM_STATE_HIDDEN", &x11.atoms.net_wm_state_hidden},
      {"WM_STATE", &x11.atoms.wm_state},
      {"_NET_WM_STATE_ABOVE", &x11.atoms.net_wm_state_above},
      {"_NET_WM_STATE_SKIP_TASKBAR", &x11.atoms.net_wm_state_skip_taskbar},
      {"_NET_WM_STATE_SKIP_PAGER", &x11.atoms.net_wm_state_skip_pager},
      {"_NET_WM_NAME", &x11.atoms.net_wm_name},
      {"UTF8_STRING", &x11.atoms.utf8_string},
  }};
  for (const auto& [name, slot] : names) {
    xcb_generic_error_t* error = nullptr;
    const auto cookie = xcb_intern_atom(connection.get(), 0,
                                        static_cast<std::uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection.get(), cookie, &error));
    if (error != nullptr || !reply) {
      const std::string text =
          error ? fmt::format("interning the atom {} failed (X11 error {})", name, error->error_code)
                : fmt::format("interning the atom {} failed: {}", name,
                              connection_error_text(xcb_connection_has_error(connection.get())));
      std::free(error);
      return std::unexpected(text);
    }
    *slot = reply->atom;
  }
  x11.connection = std::move(connection);
  return x11;
}

X11* thread_x11() {
  // A connection whose server went away stays broken for good: drop it so this
  // call opens a new one. Otherwise a frame loop that no longer styles (the
  // windows are suspended while no game is found) would never reconnect.
  if (CONNECTION && xcb_connection_has_error(CONNECTION->c()) != 0) CONNECTION.reset();
  if (!CONNECTION) {
    auto opened = X11::open();
    if (!opened) return nullptr;
    CONNECTION = std::move(*opened);
  }
  return &*CONNECTION;
}

void drop_thread_x11() { CONNECTION.reset(); }

namespace {

xcb_get_property_cookie_t request_property(xcb_connection_t* c, xcb_window_t window,
                                           xcb_atom_t property, xcb_atom_t type) {
  return xcb_get_property(c, 0, window, property, type, 0, property_long_length);
}

std::vector<std::uint32_t> card32_of(const XcbReply<xcb_get_property_reply_t>& reply) {
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(values, values + std::max(count, 0));
}

std::string text_of(const XcbReply<xcb_get_property_reply_t>& reply) {
  if (!reply) return {};
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};  // also a property of another type
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return lower_lossy(std::string_view(bytes, static_cast<std::size_t>(length)));
}

XcbReply<xcb_get_property_reply_t> property_reply(xcb_connection_t* c,
                                                  xcb_get_property_cookie_t cookie) {
  return await_reply(c, cookie, xcb_get_property_reply);
}

}  // namespace

std::vector<std::uint32_t> X11::card32(xcb_window_t window, xcb_atom_t property) const {
  return card32_of(
      property_reply(c(), request_property(c(), window, property, XCB_GET_PROPERTY_TYPE_ANY)));
}

std::string X11::text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
  return text_of(property_reply(c(), request_property(c(), window, property, type)));
}

std::vector<xcb_window_t> X11::candidates() const {
  std::vector<xcb_window_t> list = card32(root, atoms.net_client_list);
  if (!list.empty()) return list;
  walk_clients(root, 0, list);
  if (!list.empty()) return list;
  const auto tree = query_tree(c(), root);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

void X11::walk_clients(xcb_window_t window, int depth, std::vector<xcb_window_t>& list) const {
  if (depth > 4 || list.size() > 256) return;
  const auto state = await_reply(
      c(), xcb_get_property(c(), 0, window, atoms.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 0, 4),
      xcb_get_property_reply);
  if (!state) return;
  if (state->type != XCB_NONE) {
    list.push_back(window);
    return;
  }
  const auto tree = query_tree(c(), window);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) walk_clients(children[i], depth + 1, list);
}

std::optional<std::uint32_t> X11::owning_pid(xcb_window_t window) const {
  for (int visited = 0; visited < 6; ++visited) {
    const std::vector<std::uint32_t> pid = card32(window, atoms.net_wm_pid);
    if (!pid.empty() && pid.front() != 0) return pid.front();
    const auto tree = query_tree(c(), window);
    if (!tree || tree->parent == XCB_NONE || tree->parent == window) return std::nullopt;
    if (tree->parent == root) return std::nullopt;
    window = tree->parent;
  }
  return std::nullopt;
}

std::optional<AbsoluteRect> X11::absolute_rect(xcb_window_t window) const {
  const auto geometry = await_reply(c(), xcb_get_geometry(c(), window), xcb_get_geometry_reply);
  if (!geometry) return std::nullopt;
  const auto origin = await_reply(c(), xcb_translate_coordinates(c(), window, root, 0, 0),
                                  xcb_translate_coordinates_reply);
  if (!origin) return std::nullopt;
  return AbsoluteRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

namespace {

// _NET_ACTIVE_WINDOW when set and not 0, else the input focus unless it is
// none or the root (1, the pointer-root focus, counts as a window here).
std::optional<xcb_window_t> active_from(const std::vector<std::uint32_t>& net_active,
                                        const XcbReply<xcb_get_input_focus_reply_t>& focus,
                                        xcb_window_t root) {
  if (!net_active.empty() && net_active.front() != 0) return net_active.front();
  if (!focus || focus->focus == XCB_NONE || focus->focus == root) return std::nullopt;
  return focus->focus;
}

}  // namespace

std::optional<xcb_window_t> X11::active_window() const {
  const std::vector<std::uint32_t> active = card32(root, atoms.net_active_window);
  if (!active.empty() && active.front() != 0) return active.front();
  return active_from(active, await_reply(c(), xcb_get_input_focus(c()), xcb_get_input_focus_reply),
                     root);
}

bool X11::is_hidden(xcb_window_t window) const {
  const std::vector<std::uint32_t> state = card32(window, atoms.net_wm_state);
  return std::ranges::find(state, atoms.net_wm_state_hidden) != state.end();
}

std::optional<xcb_window_t> X11::find_game(xcb_window_t exclude) const {
  const std::string pattern = lower_lossy(game_match_pattern());
  // Every request for every candidate goes out at once and the replies are
  // read in candidate order: one round trip instead of five per window,
  // with the same first match as asking window by window.
  struct Requests {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t wm_class, net_wm_name, wm_name, pid;
  };
  std::vector<Requests> sent;
  for (const xcb_window_t w : candidates()) {
    if (w == exclude) continue;
    sent.push_back({w, xcb_get_window_attributes(c(), w),
                    request_property(c(), w, atom_wm_class, atom_string),
                    request_property(c(), w, atoms.net_wm_name, atoms.utf8_string),
                    request_property(c(), w, atom_wm_name, atom_string),
                    request_property(c(), w, atoms.net_wm_pid, XCB_GET_PROPERTY_TYPE_ANY)});
  }
  // Waiting for a last small request first lets the replies be read in a few
  // large chunks rather than one small read (and poll) per reply.
  std::free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr));
  std::optional<xcb_window_t> found;
  for (const Requests& r : sent) {
    if (found) {  // the rest is not needed
      for (const unsigned int sequence : {r.attributes.sequence, r.wm_class.sequence,
                                          r.net_wm_name.sequence, r.wm_name.sequence,
                                          r.pid.sequence}) {
        xcb_discard_reply(c(), sequence);
      }
      continue;
    }
    const auto attributes = await_reply(c(), r.attributes, xcb_get_window_attributes_reply);
    const auto wm_class = property_reply(c(), r.wm_class);
    const auto net_wm_name = property_reply(c(), r.net_wm_name);
    const auto wm_name = property_reply(c(), r.wm_name);
    const auto pid_reply = property_reply(c(), r.pid);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (contains(text_of(wm_class), pattern) || contains(text_of(net_wm_name), pattern) ||
        contains(text_of(wm_name), pattern)) {
      found = r.window;
      continue;
    }
    const std::vector<std::uint32_t> pid = card32_of(pid_reply);
    if (pid.empty() || pid.front() == 0) continue;
    const auto cmdline = read_whole_file(fmt::format("/proc/{}/cmdline", pid.front()));
    if (cmdline && contains(lower_lossy(*cmdline), pattern)) found = r.window;
  }
  return found;
}

GameTarget game_target_on(const X11& x11, std::uint32_t own_window) {
  xcb_connection_t* c = x11.c();
  const std::optional<xcb_window_t> game = x11.find_game(own_window);
  GameTarget target{.x = 0,
                    .y = 0,
                    .width = std::max<std::int32_t>(x11.screen_width, 1),
                    .height = std::max<std::int32_t>(x11.screen_height, 1),
                    .game_found = game.has_value(),
                    .focused = false,
                    .window = game.value_or(0)};
  // The focus and the game's state and geometry in one round trip.
  const auto net_active_cookie =
      request_property(c, x11.root, x11.atoms.net_active_window, XCB_GET_PROPERTY_TYPE_ANY);
  const auto focus_cookie = xcb_get_input_focus(c);
  if (!game) {
    const auto net_active = card32_of(property_reply(c, net_active_cookie));
    const auto active =
        active_from(net_active, await_reply(c, focus_cookie, xcb_get_input_focus_reply), x11.root);
    target.focused = active && *active == own_window;
    return target;
  }
  const auto state_cookie =
      request_property(c, *game, x11.atoms.net_wm_state, XCB_GET_PROPERTY_TYPE_ANY);
  const auto geometry_cookie = xcb_get_geometry(c, *game);
  const auto origin_cookie = xcb_translate_coordinates(c, *game, x11.root, 0, 0);

  const auto net_active = card32_of(property_reply(c, net_active_cookie));
  const auto active =
      active_from(net_active, await_reply(c, focus_cookie, xcb_get_input_focus_reply), x11.root);
  const auto state = card32_of(property_reply(c, state_cookie));
  const auto geometry = await_reply(c, geometry_cookie, xcb_get_geometry_reply);
  const auto origin = await_reply(c, origin_cookie, xcb_translate_coordinates_reply);

  const bool hidden = std::ranges::find(state, x11.atoms.net_wm_state_hidden) != state.end();
  if (!hidden && geometry && origin && geometry->width > 320 && geometry->height > 240) {
    target.x = origin->dst_x;
    target.y = origin->dst_y;
    target.width = geometry->width;
    target.height = geometry->height;
  }
  if (!active || *active == own_window || *active == *game) {
    target.focused = true;
  } else {
    const auto game_pid = x11.owning_pid(*game);
    target.focused = game_pid && game_pid == x11.owning_pid(*active);
  }
  return target;
}

std::optional<GameTarget> game_target(std::uint32_t own_window) {
  return with_x11([&](X11& x11) { return game_target_on(x11, own_window); });
}
