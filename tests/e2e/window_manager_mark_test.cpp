// A window manager killed without a successor leaves its mark on the root
// window (_NET_SUPPORTING_WM_CHECK) naming a window that is gone. The overlay
// removes the stale mark on its own connection before GLFW reads it, says so
// in one "[x11]" line and starts; before, GLFW aborted (status 134), and
// again at every start the watcher made.
#include <signal.h>

#include <chrono>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/child_guard.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/waiting.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<xcb_window_t> wm_mark(const TestDisplay& display) {
  return display.x11.read_window_ids(display.root, display.atom("_NET_SUPPORTING_WM_CHECK"));
}

bool window_exists(const TestDisplay& display, xcb_window_t window) {
  return await_reply(display.c(), xcb_get_window_attributes(display.c(), window),
                     xcb_get_window_attributes_reply) != nullptr;
}

}  // namespace

TEST(WindowManagerMark, AStaleMarkOfAKilledWindowManagerIsRemovedAndTheOverlayStarts) {
  BareXServer server;
  const ScopedEnv display_env("DISPLAY", server.display);
  TestDisplay display;
  ChildGuard openbox(start_binary({.args = {"--sm-disable"}, .program = "/usr/bin/openbox"}));
  ASSERT_TRUE(wait_until([&] { return !wm_mark(display).empty(); }, 30s)) << "openbox did not start";
  const xcb_window_t check_window = wm_mark(display).front();
  ::kill(openbox.pid(), SIGKILL);
  openbox.wait(5s);
  // Its windows went with its connection; the mark on the root stays.
  ASSERT_TRUE(wait_until([&] { return !window_exists(display, check_window); }, 30s));
  ASSERT_EQ(wm_mark(display), std::vector<xcb_window_t>{check_window});

  TempDir runtime;
  TempDir data;
  for (const char* mode : {"--overlay", "--windowed"}) {
    SCOPED_TRACE(mode);
    const RunResult run = run_binary({.args = {mode, "--mock", "--auto-close-ms", "1500"},
                                      .env = {{"XDG_RUNTIME_DIR", runtime.path.string()},
                                              {"APPDATA", data.path.string()}},
                                      .timeout = 20s});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string line = fmt::format(
        "[x11] the window manager's mark on the root window (_NET_SUPPORTING_WM_CHECK) named window "
        "0x{:x}, which is gone: removed it, the window manager has ended\n",
        check_window);
    // Said once, by the start that found it.
    if (std::string(mode) == "--overlay") EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    else EXPECT_EQ(run.err.find("[x11] the window manager's mark"), std::string::npos) << run.err;
    EXPECT_TRUE(wm_mark(display).empty());
  }
}

TEST(WindowManagerMark, ALiveWindowManagersMarkIsLeftAlone) {
  BareXServer server;
  const ScopedEnv display_env("DISPLAY", server.display);
  TestDisplay display;
  ChildGuard openbox(start_binary({.args = {"--sm-disable"}, .program = "/usr/bin/openbox"}));
  ASSERT_TRUE(wait_until([&] { return !wm_mark(display).empty(); }, 30s)) << "openbox did not start";
  const auto mark = wm_mark(display);
  TempDir runtime;
  TempDir data;
  const RunResult run = run_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "1000"},
                                    .env = {{"XDG_RUNTIME_DIR", runtime.path.string()},
                                            {"APPDATA", data.path.string()}},
                                    .timeout = 20s});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("[x11]"), std::string::npos) << run.err;
  EXPECT_EQ(wm_mark(display), mark);
}
