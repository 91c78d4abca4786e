// One game_target call with 50 client windows mapped on the display (run on
// the private Xvfb with openbox: DISPLAY must name it). The game window is
// the last client, so every other window is examined first. Goal: < 1 ms.
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform_linux/x11.hpp"

namespace {

void set_text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
              const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

void game_target_with_50_clients(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  X11* x11 = thread_x11();
  if (x11 == nullptr) {
    state.SkipWithError("cannot open the display");
    return;
  }
  // Windows of a connection of their own, as other programs' would be.
  XcbConnection other(xcb_connect(nullptr, nullptr));
  xcb_connection_t* c = other.get();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < 50; ++i) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 10 + i, 10 + i, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const bool game = i == 49;
    const std::string name = game ? "TheIsle" : "client" + std::to_string(i);
    set_text(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, name + '\0' + name + '\0');
    set_text(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "window " + std::to_string(i));
    // Distinct programs; these ids name no process, so each miss costs one
    // failed /proc open (a live one's cmdline read costs a few syscalls more).
    const std::uint32_t pid = 4000000 + static_cast<std::uint32_t>(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x11->atoms.net_wm_pid, XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    xcb_map_window(c, w);
    windows.push_back(w);
  }
  xcb_flush(c);
  // Wait until the window manager lists all of them and the game is found.
  for (int tries = 0; tries < 500; ++tries) {
    const auto target = game_target(0);
    if (target && target->game_found &&
        x11->card32(x11->root, x11->atoms.net_client_list).size() >= 50) {
      break;
    }
    struct timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  const auto first = game_target(0);
  if (!first || !first->game_found) {
    state.SkipWithError("the game window was not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(game_target(0));
  for (const xcb_window_t w : windows) xcb_destroy_window(c, w);
  xcb_flush(c);
}

}  // namespace

BENCHMARK(game_target_with_50_clients)->Unit(benchmark::kMicrosecond);

// Reference figures for the same display: one round trip, and 250 property
// requests sent at once (what one lookup over 50 clients asks the server).
namespace {

void one_round_trip(benchmark::State& state) {
  X11* x11 = thread_x11();
  if (x11 == nullptr) {
    state.SkipWithError("cannot open the display");
    return;
  }
  for (auto _ : state) {
    std::free(xcb_get_input_focus_reply(x11->c(), xcb_get_input_focus(x11->c()), nullptr));
  }
}

void pipelined_250_properties(benchmark::State& state) {
  X11* x11 = thread_x11();
  if (x11 == nullptr) {
    state.SkipWithError("cannot open the display");
    return;
  }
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
