// A request the X server refuses on the toolkit's connection: the overlay
// writes one "[x11]" line for it (a few a second at most) and carries on; only
// the loss of its own window ends it, through its own shut-down.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <X11/keysym.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform_linux/x11.hpp"
#include "support/launched_overlay.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/window_picture.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace std::chrono_literals;

// The map window's inside, in the overlay window's coordinates.
constexpr xcb_rectangle_t map_area{340, 40, 340, 320};
constexpr std::string_view refused = "[x11] the X server refused a request: ";

// How many pixels of area in the window's own picture are painted; -1 when it cannot be read.
long painted_pixels(xcb_connection_t* c, xcb_window_t window, xcb_rectangle_t area) {
  const std::optional<Picture> picture = capture(c, window, area);
  if (!picture) return -1;
  const std::uint32_t drawn = picture->depth == 32 ? 0xffffffffu : 0x00ffffffu;  // alpha only where it has some
  return std::ranges::count_if(picture->pixels, [&](std::uint32_t p) { return (p & drawn) != 0; });
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A client message to window, as another client sends it (to the window's owner only).
void send_message(TestDisplay& display, xcb_window_t window, xcb_atom_t type,
                  const std::array<std::uint32_t, 5>& data) {
  const xcb_client_message_event_t event = client_message(window, type, data);
  xcb_send_event(display.c(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(display.c());
}

struct OverlayOverGame {
  TestDisplay display;
  xcb_window_t game = 0;
  std::optional<LaunchedOverlay> overlay;
  std::optional<xcb_window_t> window;

  explicit OverlayOverGame(const char* auto_close_ms) {
    game = display.create({.wm_class = bytes_of("TheIsle"), .x = 200, .y = 150, .width = 1024,
                           .height = 700});
    display.move(game, 200, 150, 1024, 700);
    display.activate(game);
    overlay.emplace(std::vector<std::string>{"--overlay", "--mock", "--auto-close-ms", auto_close_ms});
    if (X11* x11 = thread_x11()) window = overlay->find_window(*x11, display.c(), 30s);
  }
  RunResult end(std::chrono::milliseconds timeout) { return overlay->process.wait(timeout); }
  long map_painted() { return painted_pixels(display.c(), *window, map_area); }
};

void press_f1(TestDisplay& display) {
  const xcb_keycode_t f1 = keycode_of(display.c(), XK_F1);
  fake_key(display.c(), f1, true);
  fake_key(display.c(), f1, false);
}

// A drag source that is gone before the drag reaches the overlay: the
// toolkit answers each position message with a reply to the source's window,
// which the server refuses (BadWindow on X_SendEvent). Thirty of them in a
// burst write at most three lines, and the overlay goes on drawing: F1 still
// hides and shows the map, and it ends by itself with status 0.
TEST(XProtocolErrors, ARefusedRequestIsLoggedAndTheOverlayCarriesOn) {
  REQUIRE_X11_DISPLAY();
  OverlayOverGame run("8000");
  ASSERT_TRUE(run.window) << "the overlay window never appeared";
  ASSERT_TRUE(wait_until([&] { return run.map_painted() > 10000; }, 30s)) << run.map_painted();

  const xcb_window_t gone = xcb_generate_id(run.display.c());  // never created
  const xcb_atom_t enter = run.display.atom("XdndEnter");
  const xcb_atom_t position = run.display.atom("XdndPosition");
  send_message(run.display, *run.window, enter, {gone, 5u << 24, 0, 0, 0});
  const std::uint32_t at = (1100u << 16) | 800u;  // over the game, away from the panels
  for (int i = 0; i < 30; ++i) send_message(run.display, *run.window, position, {gone, 0, at, 0, 0});

  press_f1(run.display);
  EXPECT_TRUE(wait_until([&] { return run.map_painted() == 0; }, 30s)) << "F1 did not hide the map";
  press_f1(run.display);
  EXPECT_TRUE(wait_until([&] { return run.map_painted() > 10000; }, 30s)) << "F1 did not show it";

  const RunResult r = run.end(20s);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("X Error of failed request"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
  const std::string line = std::string(refused) + "BadWindow (invalid Window parameter) in X_SendEvent";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  const std::size_t lines = count_of(r.err, refused);
  EXPECT_GE(lines, 1u) << r.err;
  EXPECT_LE(lines, 3u) << r.err;
}

// Another client destroys the overlay's window: nothing can be drawn any
// more, so the program ends through its shut-down with the "Error:" line and
// status 1 (the pid file goes), not through Xlib's exit.
TEST(XProtocolErrors, TheOverlaysWindowDestroyedByAnotherClientEndsTheProgram) {
  REQUIRE_X11_DISPLAY();
  OverlayOverGame run("30000");
  ASSERT_TRUE(run.window) << "the overlay window never appeared";
  ASSERT_TRUE(wait_until([&] { return run.map_painted() > 10000; }, 30s)) << run.map_painted();
  xcb_destroy_window(run.display.c(), *run.window);
  run.display.sync();

  const RunResult r = run.end(20s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string expected = fmt::format(
      "\nError: the overlay's window 0x{:x} no longer exists on the X server (", *run.window);
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("X Error of failed request"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(run.overlay->runtime.path / "the-tarnwick-overlay.pid"));
}

}  // namespace
