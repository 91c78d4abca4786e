#include "platform_linux/game_target.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform_linux/game_match.hpp"
#include "platform_linux/game_process.hpp"
#include "platform_linux/text_rules.hpp"
#include "platform_linux/x11.hpp"

PixelRect clamp_to_screen(const PixelRect& rect, std::int32_t screen_width,
                          std::int32_t screen_height) {
  const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(rect.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, screen_width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, screen_height);
  if (x1 <= x0 || y1 <= y0) {
    return {0, 0, std::max<std::int32_t>(screen_width, 1), std::max<std::int32_t>(screen_height, 1)};
  }
  return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
          static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

namespace {

unsigned int sequence_of(const PropertyRequest& request) { return request.cookie.sequence; }
unsigned int sequence_of(const xcb_get_window_attributes_cookie_t& cookie) { return cookie.sequence; }

}  // namespace

std::vector<std::uint32_t> candidates(const X11& x11) {
  std::vector<xcb_window_t> list = x11.read_card32(x11.root, x11.atoms.net_client_list);
  if (!list.empty()) return list;
  walk_clients(x11, x11.root, 0, list);
  if (!list.empty()) return list;
  const auto tree = query_tree(x11.c(), x11.root);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

void walk_clients(const X11& x11, std::uint32_t window, int depth, std::vector<std::uint32_t>& list) {
  if (depth > 4 || list.size() > 256) return;
  xcb_connection_t* c = x11.c();
  const PropertyReply state =
      property_reply(c, request_property(c, window, x11.atoms.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 4));
  if (!state.reply) return;
  if (state.reply->type != XCB_NONE) {  // the property exists, whatever it holds
    list.push_back(window);
    return;
  }
  const auto tree = query_tree(c, window);
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) walk_clients(x11, children[i], depth + 1, list);
}

std::optional<std::uint32_t> owning_pid(const X11& x11, std::uint32_t window) {
  for (int visited = 0; visited < 6; ++visited) {
    const std::vector<std::uint32_t> pid = x11.read_card32(window, x11.atoms.net_wm_pid);
    if (!pid.empty() && pid.front() != 0) return pid.front();
    const auto tree = query_tree(x11.c(), window);
    if (!tree || tree->parent == XCB_NONE || tree->parent == window) return std::nullopt;
    if (tree->parent == x11.root) return std::nullopt;
    window = tree->parent;
  }
  return std::nullopt;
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

namespace {

// The _NET_WM_PID of a reply when set and not 0.
std::optional<std::uint32_t> pid_of(const PropertyReply& reply) {
  const std::span<const std::uint32_t> values = card32_values(reply);
  if (values.empty() || values.front() == 0) return std::nullopt;
  return values.front();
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

// The requests for one candidate window.
struct Requests {
  xcb_window_t window;
  xcb_get_window_attributes_cookie_t attributes;
  PropertyRequest wm_class, net_wm_name, wm_name, pid;
};

// What is known of one program within a lookup: its windows share it.
struct Program {
  std::uint32_t pid = 0;
  bool ours = false;  // runs this program
  bool command_line_read = false;
  std::string command_line;  // empty when unreadable
};

// Whether the window of these requests (eligible, its pid read) is the
// game's by match_game, reading its program's command line when the rule
// asks for it. program is null for a window without a pid.
bool is_game_window(xcb_connection_t* c, const Requests& r, Program* program, std::string_view pattern) {
  const PropertyReply wm_class = property_reply(c, r.wm_class);
  const PropertyReply net_wm_name = property_reply(c, r.net_wm_name);
  const PropertyReply wm_name = property_reply(c, r.wm_name);
  using enum WindowFacts::Owner;
  WindowFacts facts{.wm_class = property_bytes(wm_class),
                    .net_wm_name = property_bytes(net_wm_name),
                    .wm_name = property_bytes(wm_name),
                    .owner = program == nullptr ? none : program->ours ? this_program : other,
                    .command_line = std::nullopt};
  if (program != nullptr && program->command_line_read) facts.command_line = program->command_line;
  GameMatch match = match_game(facts, pattern);
  if (match == GameMatch::needs_command_line) {
    read_command_line(program->pid, program->command_line);
    program->command_line_read = true;
    facts.command_line = program->command_line;
    match = match_game(facts, pattern);
  }
  return match == GameMatch::yes;
}

// The first viewable candidate (other than exclude) matching the pattern,
// or the first existing one when require_viewable is false.
// Every request for every candidate goes out at once and the replies are
// read in candidate order: one round trip instead of five per window, with
// the same first match as asking window by window. Replies that cannot
// change the answer (those after the game's, and those of windows that are
// not eligible) are discarded unread.
Search search_candidates(const X11& x11, std::span<const xcb_window_t> candidates,
                         xcb_window_t exclude, xcb_window_t watch,
                         bool require_viewable = true) {
  xcb_connection_t* c = x11.c();
  const std::string pattern = lower_lossy(game_match_pattern());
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
  Search search;
  thread_local std::vector<Program> programs;  // kept with their buffers: no allocation once grown
  std::size_t known = 0;
  const auto program_of = [&](std::uint32_t pid) -> Program& {
    for (std::size_t i = 0; i < known; ++i) {
      if (programs[i].pid == pid) return programs[i];
    }
    if (known == programs.size()) programs.emplace_back();
    Program& program = programs[known++];
    program.pid = pid;
    program.ours = runs_this_program(pid);
    program.command_line_read = false;
    return program;
  };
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
    const std::optional<std::uint32_t> pid = pid_of(property_reply(c, r.pid));
    if (watched) {
      search.watched_pid = pid;
      search.watched_read = true;
    }
    if (!eligible) continue;
    Program* program = pid ? &program_of(*pid) : nullptr;
    if (is_game_window(c, r, program, pattern)) {
      search.game = r.window;
      search.game_pid = pid;
    }
  }
  return search;
}

}  // namespace

std::optional<std::uint32_t> find_game(const X11& x11, std::uint32_t exclude) {
  return search_candidates(x11, candidates(x11), exclude, XCB_NONE).game;
}

std::optional<std::uint32_t> find_game_among(const X11& x11, std::span<const std::uint32_t> windows,
                                             bool require_viewable) {
  return search_candidates(x11, windows, XCB_NONE, XCB_NONE, require_viewable).game;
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
    fallback = candidates(x11);
    listed = fallback;
  }
  // The active window's pid is read along when it may be needed.
  const bool active_other = active && *active != own_window;
  const Search search = search_candidates(x11, listed, own_window, active_other ? *active : XCB_NONE);
  const std::optional<xcb_window_t> game = search.game;
  GameTarget target{.rect = {0, 0, std::max<std::int32_t>(x11.screen_width, 1),
                             std::max<std::int32_t>(x11.screen_height, 1)},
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
    target.rect = clamp_to_screen({origin->dst_x, origin->dst_y, geometry->width, geometry->height},
                                  x11.screen_width, x11.screen_height);
  }
  if (!active || *active == own_window || *active == *game) {
    target.focused = true;
  } else {
    // owning_pid: the window's own _NET_WM_PID when set, else its ancestors'.
    const std::optional<std::uint32_t> game_pid =
        search.game_pid ? search.game_pid : owning_pid(x11, *game);
    if (game_pid) {
      if (!active_pid) active_pid = owning_pid(x11, *active);
      target.focused = game_pid == active_pid;
    }
  }
  return target;
}

std::optional<GameTarget> game_target(X11Link& link, std::uint32_t own_window) {
  X11* x11 = link.get();
  if (x11 == nullptr) return std::nullopt;
  return game_target_on(*x11, own_window);
}
