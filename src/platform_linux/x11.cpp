#include "platform_linux/x11.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "platform_linux/text_rules.hpp"

namespace {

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

}  // namespace

std::expected<std::vector<xcb_atom_t>, std::string> intern_atoms(
    xcb_connection_t* c, std::span<const std::string_view> names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (const std::string_view name : names) {
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  }
  std::vector<xcb_atom_t> atoms;
  atoms.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], &error));
    if (error != nullptr || !reply) {
      const std::string text =
          error ? fmt::format("interning the atom {} failed (X11 error {})", names[i], error->error_code)
                : fmt::format("interning the atom {} failed: {}", names[i],
                              connection_error_text(xcb_connection_has_error(c)));
      std::free(error);
      // The replies still to come are not wanted.
      for (std::size_t rest = i + 1; rest < cookies.size(); ++rest) {
        xcb_discard_reply(c, cookies[rest].sequence);
      }
      return std::unexpected(text);
    }
    atoms.push_back(reply->atom);
  }
  return atoms;
}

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
  static constexpr std::pair<std::string_view, xcb_atom_t X11Atoms::*> listed[] = {
#define OVERLAY_X11_ATOM_ENTRY(field, name) {name, &X11Atoms::field},
      OVERLAY_X11_ATOMS(OVERLAY_X11_ATOM_ENTRY)
#undef OVERLAY_X11_ATOM_ENTRY
  };
  const std::string cm_selection = fmt::format("_NET_WM_CM_S{}", screen_number);
  std::vector<std::string_view> names;
  for (const auto& [name, field] : listed) names.push_back(name);
  names.push_back(cm_selection);
  const auto atoms = intern_atoms(connection.get(), names);
  if (!atoms) return std::unexpected(atoms.error());
  for (std::size_t i = 0; i < std::size(listed); ++i) x11.atoms.*listed[i].second = (*atoms)[i];
  x11.atoms.net_wm_cm_selection = atoms->back();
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

xcb_client_message_event_t client_message(xcb_window_t window, xcb_atom_t type,
                                          const std::array<std::uint32_t, 5>& data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
  return event;
}

void send_to_window_manager(const X11& x11, xcb_window_t window, xcb_atom_t type,
                            const std::array<std::uint32_t, 5>& data) {
  const xcb_client_message_event_t event = client_message(window, type, data);
  xcb_send_event(x11.c(), 0, x11.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
}

namespace {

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
                                 xcb_atom_t type,
                                 std::uint32_t long_length = property_long_length) {
  return {xcb_get_property(c, 0, window, property, type, 0, long_length), type};
}

unsigned int sequence_of(const PropertyRequest& request) { return request.cookie.sequence; }
unsigned int sequence_of(const xcb_get_window_attributes_cookie_t& cookie) { return cookie.sequence; }

PropertyReply property_reply(xcb_connection_t* c, const PropertyRequest& request) {
  return {await_reply(c, request.cookie, xcb_get_property_reply), request.type};
}

// The value bytes of a reply of the type asked for (any type when none was)
// and, when one is given, of format, in place; empty for anything else. The
// server names the type it has when it differs (with no value), and the
// length is checked against what the reply holds.
std::span<const std::uint8_t> checked_value(const PropertyReply& r,
                                            std::optional<std::uint8_t> format) {
  const xcb_get_property_reply_t* reply = r.reply.get();
  if (reply == nullptr) return {};
  if (r.type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != r.type) return {};
  if (format && reply->format != *format) return {};
  if (reply->format != 8 && reply->format != 16 && reply->format != 32) return {};
  const std::uint64_t length = std::uint64_t{reply->value_len} * (reply->format / 8u);
  if (length > std::uint64_t{reply->length} * 4) return {};
  return {static_cast<const std::uint8_t*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(length)};
}

// The format-32 values of a reply, in place.
std::span<const std::uint32_t> card32_values(const PropertyReply& r) {
  const std::span<const std::uint8_t> bytes = checked_value(r, 32);
  return {reinterpret_cast<const std::uint32_t*>(bytes.data()), bytes.size() / 4};
}

// The value bytes of a reply, whatever its format, in place.
std::string_view property_bytes(const PropertyReply& r) {
  const std::span<const std::uint8_t> bytes = checked_value(r, std::nullopt);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::vector<std::uint32_t> X11::read_card32(xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type) const {
  const PropertyReply reply = property_reply(c(), request_property(c(), window, property, type));
  const std::span<const std::uint32_t> values = card32_values(reply);
  return std::vector<std::uint32_t>(values.begin(), values.end());
}

std::string X11::read_text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
  return lower_lossy(property_bytes(property_reply(c(), request_property(c(), window, property, type))));
}

std::vector<xcb_window_t> X11::candidates() const {
  std::vector<xcb_window_t> list = read_card32(root, atoms.net_client_list);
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
  const PropertyReply state =
      property_reply(c(), request_property(c(), window, atoms.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 4));
  if (!state.reply) return;
  if (state.reply->type != XCB_NONE) {  // the property exists, whatever it holds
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
    const std::vector<std::uint32_t> pid = read_card32(window, atoms.net_wm_pid);
    if (!pid.empty() && pid.front() != 0) return pid.front();
    const auto tree = query_tree(c(), window);
    if (!tree || tree->parent == XCB_NONE || tree->parent == window) return std::nullopt;
    if (tree->parent == root) return std::nullopt;
    window = tree->parent;
  }
  return std::nullopt;
}

std::optional<PixelRect> X11::absolute_rect(xcb_window_t window) const {
  const auto geometry = await_reply(c(), xcb_get_geometry(c(), window), xcb_get_geometry_reply);
  if (!geometry) return std::nullopt;
  const auto origin = await_reply(c(), xcb_translate_coordinates(c(), window, root, 0, 0),
                                  xcb_translate_coordinates_reply);
  if (!origin) return std::nullopt;
  return PixelRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

namespace {

// _NET_ACTIVE_WINDOW when set and not 0, else the input focus unless it is
// none or the root (1, the pointer-root focus, counts as a window here).
std::optional<xcb_window_t> active_from(std::span<const std::uint32_t> net_active,
                                        const XcbReply<xcb_get_input_focus_reply_t>& focus,
                                        xcb_window_t root) {
  if (!net_active.empty() && net_active.front() != 0) return net_active.front();
  if (!focus || focus->focus == XCB_NONE || focus->focus == root) return std::nullopt;
  return focus->focus;
}

}  // namespace

std::optional<xcb_window_t> X11::active_window() const {
  const std::vector<xcb_window_t> active = read_card32(root, atoms.net_active_window);
  if (!active.empty() && active.front() != 0) return active.front();
  return active_from(active, await_reply(c(), xcb_get_input_focus(c()), xcb_get_input_focus_reply),
                     root);
}

bool X11::is_hidden(xcb_window_t window) const {
  const std::vector<xcb_atom_t> state = read_card32(window, atoms.net_wm_state);
  return std::ranges::find(state, atoms.net_wm_state_hidden) != state.end();
}

namespace {

// The _NET_WM_PID of a reply when set and not 0.
std::optional<std::uint32_t> pid_of(const PropertyReply& reply) {
  const std::span<const std::uint32_t> values = card32_values(reply);
  if (values.empty() || values.front() == 0) return std::nullopt;
  return values.front();
}

// Whether /proc/<pid>/cmdline, lower-cased, contains pattern; an unreadable
// file does not. The file is read into a buffer the thread keeps, so a
// lookup allocates nothing per window.
bool command_line_contains(std::uint32_t pid, std::string_view pattern) {
  // A pid that names no process is common (a window of another pid namespace
  // or host), and asking the kernel costs a third of a failed /proc open.
  // (No pid exceeds the signed range; kill would read it as a group.)
  if (pid > 0x7fffffffu) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  char path[32] = "/proc/";
  char* end = std::to_chars(path + 6, path + sizeof path - 9, pid).ptr;
  std::memcpy(end, "/cmdline", 9);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  thread_local std::string content;
  if (content.size() < 4096) content.resize(4096);
  std::size_t length = 0;
  ssize_t n = 0;
  for (;;) {
    if (length == content.size()) content.resize(content.size() * 2);
    n = ::read(fd, content.data() + length, content.size() - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return n == 0 && lower_lossy_contains(std::string_view(content.data(), length), pattern);
}

// What one search of the candidates found. Besides the game, the replies
// answer the first step of owning_pid for the game and for one more window
// (the active one), so the focus check need not ask again.
struct Search {
  std::optional<xcb_window_t> game;
  std::optional<std::uint32_t> game_pid;  // the game's own _NET_WM_PID
  bool watched_read = false;              // the watched window's _NET_WM_PID was read
  std::optional<std::uint32_t> watched_pid;
};

// The first viewable candidate (other than exclude) matching the pattern,
// or the first existing one when require_viewable is false.
// Every request for every candidate goes out at once and the replies are
// read in candidate order: one round trip instead of five per window, with
// the same first match as asking window by window. Replies that cannot
// change the answer are discarded unread.
Search search_candidates(const X11& x11, std::span<const xcb_window_t> candidates,
                         xcb_window_t exclude, xcb_window_t watch,
                         bool require_viewable = true) {
  xcb_connection_t* c = x11.c();
  const std::string pattern = lower_lossy(game_match_pattern());
  struct Requests {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    PropertyRequest wm_class, net_wm_name, wm_name, pid;
  };
  thread_local std::vector<Requests> sent;  // kept: no allocation per lookup once grown
  sent.clear();
  for (const xcb_window_t w : candidates) {
    if (w == exclude) continue;
    sent.push_back({w, xcb_get_window_attributes(c, w),
                    request_property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                    request_property(c, w, x11.atoms.net_wm_name, x11.atoms.utf8_string),
                    request_property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
                    request_property(c, w, x11.atoms.net_wm_pid, XCB_GET_PROPERTY_TYPE_ANY)});
  }
  const auto discard = [c](const auto&... requests) {
    (xcb_discard_reply(c, sequence_of(requests)), ...);
  };
  const auto matches = [&](const PropertyRequest& request) {
    return lower_lossy_contains(property_bytes(property_reply(c, request)), pattern);
  };
  // Tried in this order: class, _NET_WM_NAME, WM_NAME; the first that matches
  // makes the later ones moot.
  const auto names_match = [&](const Requests& r) {
    if (matches(r.wm_class)) {
      discard(r.net_wm_name, r.wm_name);
      return true;
    }
    if (matches(r.net_wm_name)) {
      discard(r.wm_name);
      return true;
    }
    return matches(r.wm_name);
  };
  Search search;
  thread_local std::vector<std::pair<std::uint32_t, bool>> command_lines;  // pid, matched
  command_lines.clear();
  for (const Requests& r : sent) {
    const bool watched = r.window == watch;
    if (search.game) {  // the rest is not needed
      discard(r.attributes, r.wm_class, r.net_wm_name, r.wm_name);
      if (watched) {
        search.watched_pid = pid_of(property_reply(c, r.pid));
        search.watched_read = true;
      } else {
        discard(r.pid);
      }
      continue;
    }
    const auto attributes = await_reply(c, r.attributes, xcb_get_window_attributes_reply);
    const bool eligible =
        attributes && (attributes->map_state == XCB_MAP_STATE_VIEWABLE || !require_viewable);
    if (!eligible) {
      discard(r.wm_class, r.net_wm_name, r.wm_name);
      if (!watched) {
        discard(r.pid);
        continue;
      }
    }
    const bool named = eligible && names_match(r);
    const std::optional<std::uint32_t> pid = pid_of(property_reply(c, r.pid));
    if (watched) {
      search.watched_pid = pid;
      search.watched_read = true;
    }
    if (!eligible) continue;
    bool found = named;
    if (!found && pid) {
      // Windows of one program share the answer within this lookup.
      const auto known = std::ranges::find(command_lines, *pid, &std::pair<std::uint32_t, bool>::first);
      if (known != command_lines.end()) {
        found = known->second;
      } else {
        found = command_line_contains(*pid, pattern);
        command_lines.emplace_back(*pid, found);
      }
    }
    if (found) {
      search.game = r.window;
      search.game_pid = pid;
    }
  }
  return search;
}

}  // namespace

std::optional<xcb_window_t> X11::find_game(xcb_window_t exclude) const {
  return search_candidates(*this, candidates(), exclude, XCB_NONE).game;
}

std::optional<xcb_window_t> X11::find_game_among(std::span<const xcb_window_t> windows,
                                                 bool require_viewable) const {
  return search_candidates(*this, windows, XCB_NONE, XCB_NONE, require_viewable).game;
}

GameTarget game_target_on(const X11& x11, std::uint32_t own_window) {
  xcb_connection_t* c = x11.c();
  // The client list and the focus in one round trip.
  const auto list_cookie =
      request_property(c, x11.root, x11.atoms.net_client_list, XCB_GET_PROPERTY_TYPE_ANY);
  const auto net_active_cookie =
      request_property(c, x11.root, x11.atoms.net_active_window, XCB_GET_PROPERTY_TYPE_ANY);
  const auto focus_cookie = xcb_get_input_focus(c);
  const auto list = property_reply(c, list_cookie);
  const auto net_active = property_reply(c, net_active_cookie);
  const auto focus = await_reply(c, focus_cookie, xcb_get_input_focus_reply);
  const std::optional<xcb_window_t> active = active_from(card32_values(net_active), focus, x11.root);

  std::span<const xcb_window_t> listed = card32_values(list);
  std::vector<xcb_window_t> fallback;  // without a client list only
  if (listed.empty()) {
    fallback = x11.candidates();
    listed = fallback;
  }
  // The active window's pid is read along when it may be needed.
  const bool active_other = active && *active != own_window;
  const Search search = search_candidates(x11, listed, own_window, active_other ? *active : XCB_NONE);
  const std::optional<xcb_window_t> game = search.game;
  GameTarget target{.x = 0,
                    .y = 0,
                    .width = std::max<std::int32_t>(x11.screen_width, 1),
                    .height = std::max<std::int32_t>(x11.screen_height, 1),
                    .game_found = game.has_value(),
                    .focused = false,
                    .window = game.value_or(0)};
  if (!game) {
    target.focused = active && *active == own_window;
    return target;
  }
  // The game's state and geometry in one round trip, with the active
  // window's pid when the search did not read it.
  const bool focus_by_pid = active_other && *active != *game && search.game_pid;
  const bool ask_active_pid = focus_by_pid && !search.watched_read;
  const auto state_cookie =
      request_property(c, *game, x11.atoms.net_wm_state, XCB_GET_PROPERTY_TYPE_ANY);
  const auto geometry_cookie = xcb_get_geometry(c, *game);
  const auto origin_cookie = xcb_translate_coordinates(c, *game, x11.root, 0, 0);
  PropertyRequest active_pid_request{};
  if (ask_active_pid) {
    active_pid_request =
        request_property(c, *active, x11.atoms.net_wm_pid, XCB_GET_PROPERTY_TYPE_ANY);
  }
  const auto state = property_reply(c, state_cookie);
  const auto geometry = await_reply(c, geometry_cookie, xcb_get_geometry_reply);
  const auto origin = await_reply(c, origin_cookie, xcb_translate_coordinates_reply);
  std::optional<std::uint32_t> active_pid = search.watched_pid;
  if (ask_active_pid) active_pid = pid_of(property_reply(c, active_pid_request));

  const bool hidden = std::ranges::find(card32_values(state), x11.atoms.net_wm_state_hidden) !=
                      card32_values(state).end();
  if (!hidden && geometry && origin && geometry->width > 320 && geometry->height > 240) {
    target.x = origin->dst_x;
    target.y = origin->dst_y;
    target.width = geometry->width;
    target.height = geometry->height;
    clamp_to_screen(target, x11.screen_width, x11.screen_height);
  }
  if (!active || *active == own_window || *active == *game) {
    target.focused = true;
  } else {
    // owning_pid: the window's own _NET_WM_PID when set, else its ancestors'.
    const std::optional<std::uint32_t> game_pid =
        search.game_pid ? search.game_pid : x11.owning_pid(*game);
    if (game_pid) {
      if (!active_pid) active_pid = x11.owning_pid(*active);
      target.focused = game_pid == active_pid;
    }
  }
  return target;
}

std::optional<GameTarget> game_target(std::uint32_t own_window) {
  return with_x11([&](X11& x11) { return game_target_on(x11, own_window); });
}
