// Faults of the X server under the game lookup: game windows that vanish
// between the requests of one lookup, and a server that dies and comes back.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "overlay_x11/window_styling.hpp"
#include "platform_linux/game_target.hpp"
#include "platform_linux/x11.hpp"
#include "support/child_guard.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

// An Xvfb on a display number of its own that can be killed and started
// again on the same number.
struct RestartableXServer {
  ChildGuard process;
  std::string number;

  RestartableXServer() { start(); }

  std::string display() const { return ":" + number; }

  // The first start picks a free number; later starts reuse it.
  void start() {
    StartedXvfb started = start_xvfb(number);
    process = ChildGuard(started.pid);
    number = std::move(started.number);
  }

  // The server goes away without warning its clients.
  void kill_now() { process.kill_now(); }
};

const std::string game_class = bytes_of("theisle");

// The X server of the tracking connection dies and comes back on the same
// display: lookups give nothing meanwhile (no crash), the broken connection is
// dropped without any styling call, and the next lookup reconnects and finds
// the game on the new server.
TEST(X11Faults, ServerThatDiesAndComesBackIsReconnected) {
  RestartableXServer server;
  std::thread([&] {
    ScopedEnv to_private("DISPLAY", server.display());
    ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
    {
      TestDisplay first;
      first.create({.wm_class = game_class, .x = 40, .y = 30, .undecorated = false});
      const auto found = game_target(thread_link(), 0);
      ASSERT_TRUE(found);
      EXPECT_TRUE(found->game_found);
      EXPECT_EQ(found->rect, (PixelRect{40, 30, 800, 600}));
      first.created.clear();  // its server is about to vanish with them

      server.kill_now();
      // The first lookup on the dead connection finds nothing; from then on the
      // broken connection is dropped and reopening fails.
      for (int i = 0; i < 5; ++i) {
        const auto target = game_target(thread_link(), 0);
        if (target) {
          EXPECT_FALSE(target->game_found);
        }
      }
      EXPECT_EQ(thread_x11(), nullptr);
      EXPECT_FALSE(game_target(thread_link(), 0));
    }

    server.start();
    TestDisplay second;
    second.create({.wm_class = game_class, .x = 200, .y = 100, .width = 640, .height = 480,
                   .undecorated = false});
    const auto again = game_target(thread_link(), 0);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->game_found);
    EXPECT_EQ(again->rect, (PixelRect{200, 100, 640, 480}));
    // Styling works on the new connection too.
    const xcb_window_t own = second.create({.map = false, .undecorated = false});
    EXPECT_TRUE(apply_overlay_styles(*thread_x11(), own, true, PixelRect{10, 20, 300, 200}));
  }).join();
}

// Game windows created and destroyed by another client while lookups run, so
// windows listed by the window manager vanish between the requests of one
// lookup: every result is one a lookup may give, and the connection stays
// usable.
TEST(X11Faults, GameWindowsVanishingMidLookupGiveSaneResults) {
  REQUIRE_X11_DISPLAY();
  ScopedEnv pattern("OVERLAY_GAME_MATCH", "churn-game");
  TestDisplay display;
  std::atomic<bool> stop{false};
  std::atomic<int> churned{0};
  // Both connections are opened on this thread: libXau, which xcb_connect
  // calls, keeps the authority file name in a static buffer.
  auto other = X11::open();
  ASSERT_TRUE(other) << other.error();
  xcb_connection_t* c = other->c();
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  std::thread churn([&] {
    const xcb_window_t root = other->root;
    const std::string wm_class = bytes_of("churn-game");
    std::mt19937 random(7);
    while (!stop) {
      const xcb_window_t w = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 100, 100, 800, 600, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(wm_class.size()), wm_class.data());
      xcb_map_window(c, w);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      xcb_destroy_window(c, w);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      ++churned;
    }
  });
  const GameTarget fullscreen{{0, 0, display.width, display.height}, false, false};
  int found = 0;
  int lookups = 0;
  // On a busy machine the window manager may take most of a window's short
  // life to list it: go on until one was met, as long as that takes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (lookups < 300 || churned < 40 || (found == 0 && std::chrono::steady_clock::now() < give_up)) {
    ++lookups;
    const auto target = game_target(thread_link(), 0);
    ASSERT_TRUE(target);
    if (!target->game_found) {
      EXPECT_EQ(*target, fullscreen);
      continue;
    }
    ++found;
    // The window's own size, or the whole screen when it vanished before its
    // geometry was read.
    const PixelRect& r = target->rect;
    const bool own_size = r.width == 800 && r.height == 600;
    const bool screen = r == PixelRect{0, 0, display.width, display.height};
    EXPECT_TRUE(own_size || screen) << r.width << "x" << r.height;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(xcb_connection_has_error(x11->c()), 0);
  EXPECT_EQ(thread_x11(), x11);  // the same connection throughout
  EXPECT_GT(found, 0);           // the lookups did meet the windows
  std::printf("%d lookups against %d vanishing game windows, %d found\n", lookups, churned.load(), found);
}

}  // namespace
