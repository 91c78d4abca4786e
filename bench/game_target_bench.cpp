// One game_target call with 50 client windows mapped on the display (run on
// the private Xvfb with openbox: DISPLAY must name it), beside the floor: the
// same X11 requests in the same three round trips with every reply read and
// freed and nothing else done. The game window is the last client, so every
// other window is examined first. Goal: <= 0.5 ms.
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform_linux/game_target.hpp"
#include "platform_linux/x11.hpp"

namespace {

// The benchmark's connection, as the shell's game lookup keeps one.
X11Link& lookup_link() {
  static X11Link link;
  return link;
}
X11* thread_x11() { return lookup_link().get(); }

void set_text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
              const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

// 50 client windows of a connection of their own, as other programs' would
// be, made once for every benchmark of the run and listed by the window
// manager; nothing when the display or the game is missing.
struct Desk {
  std::optional<X11> other;
  std::vector<xcb_window_t> windows;
  xcb_window_t game = 0;
  std::string failure;

  Desk() {
    X11* x11 = std::getenv("DISPLAY") ? thread_x11() : nullptr;
    if (x11 == nullptr) {
      failure = "cannot open the display";
      return;
    }
    auto opened = X11::open();
    if (!opened) {
      failure = opened.error();
      return;
    }
    other = std::move(*opened);
    xcb_connection_t* c = other->c();
    const xcb_window_t root = other->root;
    for (int i = 0; i < 50; ++i) {
      const xcb_window_t w = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 10 + i, 10 + i, 400, 300, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      const bool is_game = i == 49;
      const std::string name = is_game ? "TheIsle" : "client" + std::to_string(i);
      set_text(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, name + '\0' + name + '\0');
      set_text(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "window " + std::to_string(i));
      // Distinct programs; these ids name no process, so each miss costs one
      // failed /proc open (a live one's cmdline read costs a few syscalls more).
      const std::uint32_t pid = 4000000 + static_cast<std::uint32_t>(i);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x11->atoms.net_wm_pid, XCB_ATOM_CARDINAL,
                          32, 1, &pid);
      xcb_map_window(c, w);
      windows.push_back(w);
      if (is_game) game = w;
    }
    xcb_flush(c);
    // Wait until the window manager lists all of them and the game is found.
    // One that is still starting can lose map requests: those are repeated
    // every 2 s, for up to 30 s.
    for (int tries = 0; tries < 3000; ++tries) {
      const auto target = game_target(lookup_link(), 0);
      const std::vector<xcb_window_t> listed =
          x11->read_window_ids(x11->root, x11->atoms.net_client_list);
      if (target && target->game_found && listed.size() >= 50) break;
      if (tries % 200 == 199) {
        for (const xcb_window_t w : windows) {
          if (std::find(listed.begin(), listed.end(), w) != listed.end()) continue;
          xcb_unmap_window(c, w);
          xcb_map_window(c, w);
        }
        xcb_flush(c);
      }
      struct timespec pause{0, 10'000'000};
      nanosleep(&pause, nullptr);
    }
    const auto first = game_target(lookup_link(), 0);
    if (!first || !first->game_found) failure = "the game window was not found";
  }
  ~Desk() {
    if (!other) return;
    for (const xcb_window_t w : windows) xcb_destroy_window(other->c(), w);
    xcb_flush(other->c());
  }
};

Desk& desk() {
  static Desk made;
  return made;
}

void game_target_with_50_clients(benchmark::State& state) {
  if (!desk().failure.empty()) {
    state.SkipWithError(desk().failure.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(game_target(lookup_link(), 0));
}

// The requests one lookup sends when the game is the active window, in its
// round trips: the client list and the focus; for every client its attributes
// and four properties; the game's state, geometry and position.
void same_requests_floor_50_clients(benchmark::State& state) {
  if (!desk().failure.empty()) {
    state.SkipWithError(desk().failure.c_str());
    return;
  }
  X11* x11 = thread_x11();
  xcb_connection_t* c = x11->c();
  const auto& a = x11->atoms;
  const auto property = [&](xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    return xcb_get_property(c, 0, w, name, type, 0, 1024);
  };
  const auto take = [&](auto cookie, auto reply_fn) {
    xcb_generic_error_t* error = nullptr;
    std::free(reply_fn(c, cookie, &error));
    std::free(error);
  };
  std::vector<xcb_window_t> clients;
  std::vector<xcb_get_property_cookie_t> properties;
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (auto _ : state) {
    const auto list_cookie = property(x11->root, a.net_client_list, XCB_ATOM_WINDOW);
    const auto active_cookie = property(x11->root, a.net_active_window, XCB_ATOM_WINDOW);
    const auto focus_cookie = xcb_get_input_focus(c);
    {
      std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> list(
          xcb_get_property_reply(c, list_cookie, nullptr), &std::free);
      const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
      clients.assign(values, values + xcb_get_property_value_length(list.get()) / 4);
    }
    take(active_cookie, xcb_get_property_reply);
    take(focus_cookie, xcb_get_input_focus_reply);
    properties.clear();
    attributes.clear();
    for (const xcb_window_t w : clients) {
      attributes.push_back(xcb_get_window_attributes(c, w));
      properties.push_back(property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
      properties.push_back(property(w, a.net_wm_name, a.utf8_string));
      properties.push_back(property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
      properties.push_back(property(w, a.net_wm_pid, XCB_ATOM_CARDINAL));
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
      take(attributes[i], xcb_get_window_attributes_reply);
      for (std::size_t k = 0; k < 4; ++k) take(properties[i * 4 + k], xcb_get_property_reply);
    }
    const xcb_window_t game = desk().game;
    const auto state_cookie = property(game, a.net_wm_state, XCB_ATOM_ATOM);
    const auto geometry_cookie = xcb_get_geometry(c, game);
    const auto origin_cookie = xcb_translate_coordinates(c, game, x11->root, 0, 0);
    take(state_cookie, xcb_get_property_reply);
    take(geometry_cookie, xcb_get_geometry_reply);
    take(origin_cookie, xcb_translate_coordinates_reply);
  }
}

}  // namespace

BENCHMARK(game_target_with_50_clients)->Unit(benchmark::kMicrosecond);
BENCHMARK(same_requests_floor_50_clients)->Unit(benchmark::kMicrosecond);

// Reference figures for the same display: one round trip, and 250 property
// requests sent at once.
namespace {

// The thread's connection; without one the benchmark is skipped.
X11* thread_x11_or_skip(benchmark::State& state) {
  X11* x11 = thread_x11();
  if (x11 == nullptr) state.SkipWithError("cannot open the display");
  return x11;
}

void one_round_trip(benchmark::State& state) {
  X11* x11 = thread_x11_or_skip(state);
  if (x11 == nullptr) return;
  for (auto _ : state) {
    std::free(xcb_get_input_focus_reply(x11->c(), xcb_get_input_focus(x11->c()), nullptr));
  }
}

void pipelined_250_properties(benchmark::State& state) {
  X11* x11 = thread_x11_or_skip(state);
  if (x11 == nullptr) return;
  std::vector<xcb_get_property_cookie_t> cookies(250);
  for (auto _ : state) {
    for (auto& cookie : cookies) {
      cookie = xcb_get_property(x11->c(), 0, x11->root, x11->atoms.net_client_list,
                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    }
    for (const auto& cookie : cookies) {
      std::free(xcb_get_property_reply(x11->c(), cookie, nullptr));
    }
  }
}

}  // namespace

BENCHMARK(one_round_trip)->Unit(benchmark::kMicrosecond);
BENCHMARK(pipelined_250_properties)->Unit(benchmark::kMicrosecond);

// Opening a connection: connect, then intern the atoms in one round trip;
// beside it the interning alone, batched and one name at a time.
namespace {

void open_connection(benchmark::State& state) {
  for (auto _ : state) {
    auto x11 = X11::open();
    if (!x11) {
      state.SkipWithError(x11.error().c_str());
      return;
    }
  }
}

std::vector<std::string_view> opened_atom_names() {
#define OVERLAY_X11_ATOM_NAME(field, name) name,
  return {OVERLAY_X11_ATOMS(OVERLAY_X11_ATOM_NAME) "_NET_WM_CM_S0"};
#undef OVERLAY_X11_ATOM_NAME
}

void intern_atoms_batched(benchmark::State& state) {
  X11* x11 = thread_x11_or_skip(state);
  if (x11 == nullptr) return;
  const std::vector<std::string_view> names = opened_atom_names();
  for (auto _ : state) benchmark::DoNotOptimize(intern_atoms(x11->c(), names));
}

void intern_atoms_one_at_a_time(benchmark::State& state) {
  X11* x11 = thread_x11_or_skip(state);
  if (x11 == nullptr) return;
  const std::vector<std::string_view> names = opened_atom_names();
  for (auto _ : state) {
    for (const std::string_view& name : names) {
      benchmark::DoNotOptimize(intern_atoms(x11->c(), std::span(&name, 1)));
    }
  }
}

}  // namespace

BENCHMARK(open_connection)->Unit(benchmark::kMicrosecond);
BENCHMARK(intern_atoms_batched)->Unit(benchmark::kMicrosecond);
BENCHMARK(intern_atoms_one_at_a_time)->Unit(benchmark::kMicrosecond);
