#include "platform_linux/x11.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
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
  if (!CONNECTION) {
    auto opened = X11::open();
    if (!opened) return nullptr;
    CONNECTION = std::move(*opened);
  }
  return &*CONNECTION;
}

void drop_thread_x11() { CONNECTION.reset(); }

std::vector<std::uint32_t> X11::card32(xcb_window_t window, xcb_atom_t property) const {
  const auto reply = await_reply(
      c(), xcb_get_property(c(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, property_long_length),
      xcb_get_property_reply);
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(values, values + std::max(count, 0));
}

std::string X11::text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
  const auto reply = await_reply(
      c(), xcb_get_property(c(), 0, window, property, type, 0, property_long_length),
      xcb_get_property_reply);
  if (!reply) return {};
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};  // also a property of another type
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return lower_lossy(std::string_view(bytes, static_cast<std::size_t>(length)));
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

std::optional<xcb_window_t> X11::active_window() const {
  const std::vector<std::uint32_t> active = card32(root, atoms.net_active_window);
  if (!active.empty() && active.front() != 0) return active.front();
  const auto focus = await_reply(c(), xcb_get_input_focus(c()), xcb_get_input_focus_reply);
  if (!focus || focus->focus == XCB_NONE || focus->focus == root) return std::nullopt;
  return focus->focus;  // 1 (pointer root) counts as a window here
}

bool X11::is_hidden(xcb_window_t window) const {
  const std::vector<std::uint32_t> state = card32(window, atoms.net_wm_state);
  return std::ranges::find(state, atoms.net_wm_state_hidden) != state.end();
}

std::optional<xcb_window_t> X11::find_game(xcb_window_t exclude) const {
  const std::string pattern = lower_lossy(game_match_pattern());
  for (const xcb_window_t w : candidates()) {
    if (w == exclude) continue;
    const auto attributes =
        await_reply(c(), xcb_get_window_attributes(c(), w), xcb_get_window_attributes_reply);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (contains(text(w, atom_wm_class, atom_string), pattern)) return w;
    if (contains(text(w, atoms.net_wm_name, atoms.utf8_string), pattern)) return w;
    if (contains(text(w, atom_wm_name, atom_string), pattern)) return w;
    const std::vector<std::uint32_t> pid = card32(w, atoms.net_wm_pid);
    if (pid.empty() || pid.front() == 0) continue;
    const auto cmdline = read_whole_file(fmt::format("/proc/{}/cmdline", pid.front()));
    if (cmdline && contains(lower_lossy(*cmdline), pattern)) return w;
  }
  return std::nullopt;
}

GameTarget game_target_on(const X11& x11, std::uint32_t own_window) {
  const std::optional<xcb_window_t> game = x11.find_game(own_window);
  GameTarget target{.x = 0,
                    .y = 0,
                    .width = std::max<std::int32_t>(x11.screen_width, 1),
                    .height = std::max<std::int32_t>(x11.screen_height, 1),
                    .game_found = game.has_value(),
                    .focused = false};
  const std::optional<xcb_window_t> active = x11.active_window();
  if (!game) {
    target.focused = active && *active == own_window;
    return target;
  }
  if (!x11.is_hidden(*game)) {
    if (const auto r = x11.absolute_rect(*game); r && r->width > 320 && r->height > 240) {
      target.x = r->x;
      target.y = r->y;
      target.width = r->width;
      target.height = r->height;
    }
  }
  if (!active || *active == own_window) {
    target.focused = true;
  } else if (*active == *game) {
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
