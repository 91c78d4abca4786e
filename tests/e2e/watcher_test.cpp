// The watcher through the real binary, beside a "game" window on the private
// X server and window manager: it waits with nothing but an X11 connection,
// runs the overlay over the game, ends it when the game goes, starts it again
// after a crash, and ends cleanly when told.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform_linux/x11.hpp"
#include "support/child_guard.hpp"
#include "support/launched_overlay.hpp"
#include "support/other_user.hpp"
#include "support/run_binary.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto slow_build_slack = 4s;  // the instrumented overlay starts and ends slower
#else
constexpr auto slow_build_slack = 0s;
#endif

const PixelRect game_rect{200, 150, 1024, 700};

// A watcher (or --with-game) started with private runtime and data folders;
// killed with whatever it started when the test ends.
using Watcher = LaunchedOverlay;

// The overlay the watcher runs, once its window lies over the game.
std::optional<int> overlay_over_game(Watcher& watcher, const X11& x11, xcb_connection_t* c,
                                     std::chrono::milliseconds timeout) {
  std::optional<int> found;
  wait_until(
      [&] {
        watcher.said("");  // keeps the pipe drained
        const auto pid = watcher.only_child();
        if (!pid) return false;
        const auto window = find_overlay_window(x11, c, *pid);
        if (window && window_rect(x11, *window) == game_rect) found = pid;
        return found.has_value();
      },
      timeout);
  return found;
}

bool any_overlay_window(const X11& x11, xcb_connection_t* c, const std::vector<int>& pids) {
  return std::ranges::any_of(pids, [&](int pid) { return find_overlay_window(x11, c, pid).has_value(); });
}

xcb_window_t make_game(TestDisplay& display) {
  const xcb_window_t game = display.create({.wm_class = bytes_of("TheIsle"), .x = 200,
                                            .y = 150, .width = 1024, .height = 700});
  display.move(game, game_rect.x, game_rect.y, 1024, 700);
  return game;
}

// Another client can take F1: the watcher holds no grab.
bool f1_free(const TestDisplay& display) {
  const xcb_keycode_t f1 = keycode_of(display.c(), XK_F1);
  const auto cookie = xcb_grab_key_checked(display.c(), 1, display.root, 0, f1,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_generic_error_t* error = xcb_request_check(display.c(), cookie);
  std::free(error);
  xcb_ungrab_key(display.c(), f1, display.root, 0);
  display.sync();
  return error == nullptr;
}

int thread_count(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

}  // namespace

TEST(Watcher, WaitsWithNothingThenFollowsTheGameUntilItHasGone) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  Watcher watcher({"--watch", "--mock"});
  ASSERT_TRUE(wait_until([&] { return watcher.said("[watch] waiting for the game's window\n"); }, 30s))
      << watcher.err;

  // Waiting: one thread (no feed polling), no overlay, no key grabbed.
  EXPECT_EQ(thread_count(watcher.process.pid()), 1);
  EXPECT_TRUE(children_of_process(watcher.process.pid()).empty());
  EXPECT_TRUE(f1_free(display)) << "the waiting watcher holds F1";

  // One watcher per user: a second one, or --with-game, ends at once.
  for (const char* mode : {"--watch", "--with-game"}) {
    const RunResult second = run_binary({.args = {mode, "--mock"},
                                         .env = {{"XDG_RUNTIME_DIR", watcher.runtime.path.string()}},
                                         .timeout = 5s});
    EXPECT_EQ(second.status, 0) << mode;
    EXPECT_EQ(second.err, fmt::format("[watch] the overlay's watcher already runs (pid {}); it shows "
                                      "the overlay with the game\n",
                                      watcher.process.pid()))
        << mode;
  }

  // A command from the command line finds no overlay yet, and says why.
  const auto command = [&](const char* option) {
    return run_binary({.args = {option}, .env = {{"XDG_RUNTIME_DIR", watcher.runtime.path.string()}}, .timeout = 5s});
  };
  const RunResult early = command("--toggle");
  EXPECT_EQ(early.status, 1);
  EXPECT_EQ(early.err, "[overlay] no overlay is running: the watcher is waiting for the game, and the "
                       "overlay starts with it\n");

  const xcb_window_t game = make_game(display);
  const auto overlay = overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack);
  ASSERT_TRUE(overlay) << watcher.err;
  // The overlay the watcher runs takes commands (twice: as it was after).
  for (int i = 0; i < 2; ++i) {
    const RunResult taken = command("--toggle");
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.err, "");
  }

  // Minimised is not gone: the same overlay stays.
  const std::array<std::uint32_t, 5> iconic{3, 0, 0, 0, 0};
  send_to_window_manager(display.x11, game, display.atom("WM_CHANGE_STATE"), iconic);
  ASSERT_TRUE(wait_until([&] { return !display.viewable(game); }, 30s));
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(watcher.only_child(), overlay) << watcher.err;
  display.map(game);

  // The game quits: its overlay's window is gone 5 s later, and the overlay with it.
  ASSERT_TRUE(wait_until([&] { return display.viewable(game); }, 30s));
  const auto quit_at = std::chrono::steady_clock::now();
  display.destroy(game);
  // (The figure itself is the benchmark's: bench/watcher.sh.)
  EXPECT_TRUE(wait_until([&] { return !any_overlay_window(*x11, display.c(), {*overlay}); },
                         7s + slow_build_slack));
  const auto gone_after = std::chrono::steady_clock::now() - quit_at;
  EXPECT_GE(gone_after, 4500ms) << "the overlay ended before the 5 s grace";
  EXPECT_TRUE(wait_until([&] { return children_of_process(watcher.process.pid()).empty(); }, 30s));
  EXPECT_TRUE(wait_until([&] { return watcher.said("[watch] the game's window is gone; ending the overlay\n"); }));
  EXPECT_FALSE(watcher.said("ended with")) << "the overlay's end was not normal: " << watcher.err;
  EXPECT_FALSE(std::filesystem::exists(watcher.runtime.path / "the-tarnwick-overlay.pid"));

  // The game again: a new overlay over it.
  make_game(display);
  EXPECT_TRUE(overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack)) << watcher.err;
}

TEST(Watcher, StartsACrashedOverlayAgainWithGrowingPausesAndEndsCleanlyOnSigterm) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  make_game(display);
  Watcher watcher({"--watch", "--mock"});
  std::optional<int> overlay = overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack);
  ASSERT_TRUE(overlay) << watcher.err;

  for (const int pause : {1, 2, 4}) {
    ::kill(*overlay, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return watcher.only_child() != overlay; }, 30s));
    const auto next = overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack);
    ASSERT_TRUE(next) << watcher.err;
    EXPECT_NE(next, overlay);
    EXPECT_TRUE(watcher.said(fmt::format(
        "[watch] the overlay ended with signal 9 (Killed); starting it again in {} s\n", pause)))
        << watcher.err;
    overlay = next;
  }

  ::kill(watcher.process.pid(), SIGTERM);
  const RunResult ended = watcher.end(15s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(::kill(*overlay, 0), 0) << "the overlay outlived its watcher";
  EXPECT_FALSE(any_overlay_window(*x11, display.c(), {*overlay}));
  // Both ended through their shut-down: no pid file is left.
  EXPECT_TRUE(std::filesystem::is_empty(watcher.runtime.path))
      << std::filesystem::directory_iterator(watcher.runtime.path)->path();
}

// On a display without a window manager: no client list, the root's
// children are the candidates.
TEST(Watcher, WithGameEndsOnceTheGameHasGoneEvenWithoutAWindowManager) {
  REQUIRE_X11_DISPLAY();
  BareXServer bare;
  const ScopedEnv display_env("DISPLAY", bare.display);
  TestDisplay display;
  const X11* x11 = &display.x11;
  Watcher watcher({"--with-game", "--mock"});
  ASSERT_TRUE(wait_until([&] { return watcher.said("[watch] waiting for the game's window\n"); }, 30s));
  const xcb_window_t game = make_game(display);
  const auto overlay = overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack);
  ASSERT_TRUE(overlay) << watcher.err;
  display.destroy(game);
  const RunResult ended = watcher.end(20s + slow_build_slack);
  EXPECT_FALSE(ended.timed_out) << ended.err;
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(::kill(*overlay, 0), 0);
  EXPECT_TRUE(std::filesystem::is_empty(watcher.runtime.path));
}

TEST(Watcher, CombinationsThatMakeNoSenseAreConfigurationErrors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--watch", "--windowed"}, "--windowed cannot be combined with --watch"},
      {{"--watch", "--with-game"}, "--watch and --with-game cannot be combined"},
      {{"--autostart", "maybe"}, "--autostart takes on or off"},
      {{"--autostart", "on", "--mock"}, "--autostart on|off stands alone; it takes no other option"},
      {{"--autostart", "on", "--autostart", "off"}, "--autostart is given more than once"},
      {{"--watch", "--bogus"}, "unknown argument: --bogus"},
      {{"--watch", "--auto-close-ms", "0"}, "auto-close duration must be greater than zero"},
  };
  TempDir runtime;
  for (const auto& [args, message] : cases) {
    const RunResult r = run_binary({.args = args, .env = {{"XDG_RUNTIME_DIR", runtime.path.string()}},
                                    .timeout = 5s});
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, "configuration error: " + message + "\n");
    EXPECT_EQ(r.out, "");
  }
  for (const char* notice : {"", "0", "soon", "86400001"}) {
    const RunResult r = run_binary({.args = {"--watch"},
                                    .env = {{"XDG_RUNTIME_DIR", runtime.path.string()},
                                            {"OVERLAY_WINDOWLESS_NOTICE_MS", notice}},
                                    .timeout = 5s});
    EXPECT_EQ(r.status, 2) << notice;
    EXPECT_EQ(r.err, "configuration error: OVERLAY_WINDOWLESS_NOTICE_MS must be a whole number of "
                     "milliseconds from 1 to 86400000\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime.path)) << "a refused start took a lock";
}

// A watcher started while an overlay already runs: its own overlay ends at
// once, which is not the player closing it; it takes over when the other
// overlay ends. Before, it waited for the next game session and the game
// was left without an overlay.
TEST(Watcher, TakesOverWhenTheOverlayThatRanBeforeItEnds) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  Watcher watcher({"--watch", "--mock"});
  ASSERT_TRUE(wait_until([&] { return watcher.said("[watch] waiting for the game's window\n"); }, 30s));
  ChildGuard first(start_binary({.args = {"--windowed", "--mock"},
                                 .env = {{"XDG_RUNTIME_DIR", watcher.runtime.path.string()},
                                         {"APPDATA", watcher.data.path.string()}}}));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(watcher.runtime.path / "the-tarnwick-overlay.pid"); }, 30s));

  make_game(display);
  ASSERT_TRUE(wait_until([&] { return watcher.said("[watch] another overlay runs"); }, 20s + slow_build_slack))
      << watcher.err;
  EXPECT_FALSE(watcher.said("the overlay was closed")) << watcher.err;
  EXPECT_TRUE(children_of_process(watcher.process.pid()).empty());

  ::kill(first.pid(), SIGTERM);
  // It may still be starting (its first frame reads the signal): as long as that takes.
  const RunResult first_end = first.wait(30s + slow_build_slack);
  EXPECT_EQ(first_end.status, 0) << first_end.err;
  EXPECT_TRUE(overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack)) << watcher.err;
  EXPECT_TRUE(watcher.said("[watch] the other overlay has ended\n")) << watcher.err;
}

// The terminal the watcher was started from closes: the watcher and its
// overlay both get SIGHUP and end through their shut-down, which removes
// both pid files. Before, SIGHUP killed them where they stood.
TEST(Watcher, SighupEndsTheWatcherAndItsOverlayCleanly) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  make_game(display);
  Watcher watcher({"--watch", "--mock"});
  const auto overlay = overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack);
  ASSERT_TRUE(overlay) << watcher.err;
  ::kill(*overlay, SIGHUP);
  ::kill(watcher.process.pid(), SIGHUP);
  const RunResult ended = watcher.end(15s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_TRUE(wait_until([&] { return ::kill(*overlay, 0) != 0; }, 30s));
  EXPECT_TRUE(std::filesystem::is_empty(watcher.runtime.path))
      << std::filesystem::directory_iterator(watcher.runtime.path)->path();
}

// The user's process limit is reached when the game appears: the overlay
// cannot be started (fork fails), and the watcher tries again with its
// pauses instead of ending; once the limit is raised the overlay runs.
TEST(Watcher, AFailedStartOfTheOverlayIsTriedAgain) {
  REQUIRE_X11_DISPLAY();
  if (!can_make_other_user()) GTEST_SKIP() << "a process limit that binds needs a user other than root";
  OtherUser player;
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  make_game(display);
  // Without CAP_SYS_RESOURCE the hard limit stays as it is; the soft one
  // binds: the watcher is the user's one process, a fork would be the second.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &limit), 0);
  const std::string hard = limit.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_max);
  std::vector<std::string> command{"/usr/bin/prlimit", "--nproc=1:" + hard, "--"};
  const std::vector<std::string> as_player = player.run_as();
  command.insert(command.end(), as_player.begin(), as_player.end());
  TempDir runtime;
  TempDir data;
  for (const TempDir* dir : {&runtime, &data}) ASSERT_EQ(::chown(dir->path.c_str(), player.uid, player.gid), 0);
  Watcher watcher(command, {{"XDG_RUNTIME_DIR", runtime.path.string()}, {"APPDATA", data.path.string()}},
                  {"--watch", "--mock"});
  ASSERT_TRUE(wait_until([&] { return watcher.said("trying again in 1 s\n"); }, 20s)) << watcher.err;
  EXPECT_TRUE(watcher.said("[watch] cannot start the overlay: Resource temporarily unavailable")) << watcher.err;
  EXPECT_EQ(::kill(watcher.process.pid(), 0), 0) << "the watcher ended: " << watcher.err;

  // Raised by the user itself (a process of another user may not change it).
  std::vector<std::string> raise = as_player;
  raise.insert(raise.end(), {"/usr/bin/prlimit", "--pid", std::to_string(watcher.process.pid()),
                             "--nproc=" + hard + ":" + hard});
  const RunResult raised =
      run_binary({.args = std::vector<std::string>(raise.begin() + 1, raise.end()), .program = raise.front()});
  ASSERT_EQ(raised.status, 0) << raised.err;
  EXPECT_TRUE(overlay_over_game(watcher, *x11, display.c(), 30s + slow_build_slack)) << watcher.err;
}

// An empty OVERLAY_GAME_MATCH matches every window, so --with-game would
// start the overlay over any window at all: the watcher looks for the
// default name instead, and says so once; its overlay follows the game it
// was started for, not the first window.
TEST(Watcher, WithGameAndAnEmptyPatternWaitsForTheGame) {
  REQUIRE_X11_DISPLAY();
  BareXServer bare;
  const ScopedEnv display_env("DISPLAY", bare.display);
  TestDisplay display;
  const X11* x11 = &display.x11;
  display.create({.wm_class = bytes_of("Firefox"), .x = 0, .y = 0, .width = 900, .height = 700});
  Watcher watcher({"--with-game", "--mock"}, {{"OVERLAY_GAME_MATCH", ""}});
  EXPECT_TRUE(wait_until([&] { return watcher.said("[watch] waiting for the game's window\n"); }, 30s))
      << watcher.err;
  const std::string line =
      "[watch] OVERLAY_GAME_MATCH is empty, which matches every window; looking for \"theisle\" instead\n";
  EXPECT_TRUE(watcher.said(line)) << watcher.err;
  EXPECT_FALSE(watcher.only_child()) << watcher.err;
  make_game(display);
  EXPECT_TRUE(overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack)) << watcher.err;
  EXPECT_EQ(watcher.err.find(line), watcher.err.rfind(line)) << "said more than once";
}

// The overlay's own window, matched by a pattern, is never the game: without
// a window manager it kept --with-game running after the game had gone.
TEST(Watcher, WithGameNeverTakesTheOverlaysOwnWindowForTheGame) {
  REQUIRE_X11_DISPLAY();
  BareXServer bare;
  const ScopedEnv display_env("DISPLAY", bare.display);
  TestDisplay display;
  const X11* x11 = &display.x11;
  Watcher watcher({"--with-game", "--mock"}, {{"OVERLAY_GAME_MATCH", "Tarnwick"}});
  ASSERT_TRUE(wait_until([&] { return watcher.said("[watch] waiting for the game's window\n"); }, 30s));
  const xcb_window_t game = display.create({.wm_class = bytes_of("TarnwickTestGame"), .x = 200, .y = 150,
                                            .width = 1024, .height = 700});
  const auto overlay = overlay_over_game(watcher, *x11, display.c(), 20s + slow_build_slack);
  ASSERT_TRUE(overlay) << watcher.err;
  display.destroy(game);
  const RunResult ended = watcher.end(20s + slow_build_slack);
  EXPECT_FALSE(ended.timed_out) << "the overlay's own window was taken for the game: " << ended.err;
  EXPECT_EQ(ended.status, 0) << ended.err;
}

namespace {

// What the watcher says, and the desktop shows, when the game runs as a
// native Wayland window.
const std::string windowless_line =
    "[watch] the game runs with no X11 window: it is a native Wayland window (Proton's Wayland driver), "
    "which the overlay cannot follow. Start the game under XWayland: remove PROTON_ENABLE_WAYLAND=1 from "
    "its launch options in Steam, or set PROTON_ENABLE_WAYLAND=0\n";
const ReceivedNotification windowless_notification{
    .app_name = "The Tarnwick Overlay",
    .summary = "The overlay cannot follow the game",
    .body = "The game runs as a native Wayland window (Proton's Wayland driver). To play with the overlay, "
            "start it under XWayland: remove PROTON_ENABLE_WAYLAND=1 from the game's launch options in Steam, "
            "or set PROTON_ENABLE_WAYLAND=0."};

// A game that runs without a window: a copy of sleep under a name the
// pattern given to the watcher matches, and that no other test's process
// holds.
struct WindowlessGameProcess {
  TempDir dir;
  std::string pattern = fmt::format("WindowlessIsle{}", ::getpid());
  ChildGuard process;
  WindowlessGameProcess() {
    const auto program = dir.path / (pattern + "-Win64-Shipping.exe");
    std::filesystem::copy_file("/bin/sleep", program);
    process = ChildGuard(start_binary({.args = {"600"}, .program = program.string()}));
  }
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

constexpr const char* notice_variable = "OVERLAY_WINDOWLESS_NOTICE_MS";

// The watcher in a Wayland session on bus, beside game, told to say so after 1 s.
Watcher windowless_watcher(const WindowlessGameProcess& game, const PrivateSessionBus& bus) {
  return Watcher({"--watch", "--mock"}, {{"OVERLAY_GAME_MATCH", game.pattern},
                                         {"WAYLAND_DISPLAY", "wayland-0"},
                                         {"DBUS_SESSION_BUS_ADDRESS", bus.address},
                                         {notice_variable, "1000"}});
}

}  // namespace

// With Proton's Wayland driver the game has no X11 window and the watcher
// waited for one in silence. In a Wayland session it says so, once, on
// standard error and as a desktop notification, when the game's process has
// run with no window for the notice time (60 s; 1 s here).
TEST(Watcher, SaysOnceThatTheGameRunsAsANativeWaylandWindow) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address.empty()) << "no session bus";
  NotificationService service(bus);
  ASSERT_TRUE(service.ready);
  WindowlessGameProcess game;
  Watcher watcher = windowless_watcher(game, bus);
  ASSERT_TRUE(wait_until([&] { return watcher.said(windowless_line); }, 20s)) << watcher.err;
  ASSERT_TRUE(wait_until([&] { return !service.received().empty(); }, 30s));
  EXPECT_EQ(service.received(), std::vector{windowless_notification});

  // Not again while this run of the game goes on: the processes are looked at
  // four times a second, so a repeat had its chances meanwhile.
  std::this_thread::sleep_for(3s);
  watcher.said("");
  EXPECT_EQ(watcher.err, "[watch] waiting for the game's window\n" + windowless_line);
  EXPECT_EQ(service.received().size(), 1u);
  EXPECT_TRUE(children_of_process(watcher.process.pid()).empty()) << "an overlay started without a game window";
}

// Where no notification service runs (a bare window manager, the session
// bus alone), the line is said all the same and the watcher goes on: the
// game's window, once there, gets its overlay.
TEST(Watcher, SaysThatTheGameRunsAsANativeWaylandWindowWithNoNotificationService) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address.empty()) << "no session bus";
  WindowlessGameProcess game;
  Watcher watcher = windowless_watcher(game, bus);
  ASSERT_TRUE(wait_until([&] { return watcher.said(windowless_line); }, 20s)) << watcher.err;
  EXPECT_EQ(watcher.err, "[watch] waiting for the game's window\n" + windowless_line);

  display.create({.wm_class = bytes_of(game.pattern), .x = 200, .y = 150, .width = 1024, .height = 700});
  EXPECT_TRUE(wait_until([&] { return watcher.said("[watch] the game's window is there; starting the overlay\n"); },
                         20s + slow_build_slack))
      << watcher.err;
  EXPECT_EQ(count_of(watcher.err, windowless_line), 1u) << watcher.err;
}
