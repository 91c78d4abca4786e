// The real overlay over a "game" window under openbox: placed on it, above
// it, following it, without taking the focus, and letting clicks through
// until Shift+F1 switches to interact mode.
#include <signal.h>

#include <algorithm>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform_linux/x11.hpp"
#include "support/launched_overlay.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

void shift_f1(TestDisplay& display) {
  const xcb_keycode_t shift = keycode_of(display.c(), XK_Shift_L);
  const xcb_keycode_t f1 = keycode_of(display.c(), XK_F1);
  fake_key(display.c(), shift, true);
  fake_key(display.c(), f1, true);
  fake_key(display.c(), f1, false);
  fake_key(display.c(), shift, false);
}

// The client's input shape and, were it framed, the one openbox copied to its frame.
bool passes_clicks(const TestDisplay& display, xcb_window_t window) {
  return input_shape(display.c(), window).empty() &&
         input_shape(display.c(), top_level_of(display.c(), display.root, window)).empty();
}

}  // namespace

TEST(OverlayWindow, CoversFollowsAndPassesClicksToTheGame) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t game = display.create({.wm_class = bytes_of("TheIsle"), .x = 200, .y = 150,
                                            .width = 1024, .height = 700,
                                            .event_mask = XCB_EVENT_MASK_BUTTON_PRESS});
  display.move(game, 200, 150, 1024, 700);
  display.activate(game);
  ASSERT_EQ(display.active(), game);

  LaunchedOverlay overlay({"--overlay", "--mock", "--auto-close-ms", "30000"});
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  const std::optional<xcb_window_t> own = overlay.find_window(*x11, display.c(), std::chrono::seconds(30));
  ASSERT_TRUE(own);

  EXPECT_TRUE(wait_until([&] { return window_rect(*x11, *own) == PixelRect{200, 150, 1024, 700}; }));
  // Unmanaged: above every managed window and in no taskbar, pager or client list.
  const auto attributes = await_reply(display.c(), xcb_get_window_attributes(display.c(), *own),
                                      xcb_get_window_attributes_reply);
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(attributes->override_redirect);
  const std::vector<xcb_window_t> clients =
      x11->read_window_ids(x11->root, x11->atoms.net_client_list);
  EXPECT_EQ(std::ranges::find(clients, *own), clients.end());
  const std::vector<xcb_window_t> stack = children_of(display.c(), display.root);
  EXPECT_GT(std::ranges::find(stack, *own) - stack.begin(),
            std::ranges::find(stack, top_level_of(display.c(), display.root, game)) - stack.begin());
  EXPECT_EQ(display.active(), game) << "mapping the overlay took the focus";

  // Click-through: the game gets the click although the overlay lies above it.
  ASSERT_TRUE(wait_until([&] { return passes_clicks(display, *own); }));
  fake_click(display.c(), display.root, 700, 500);
  EXPECT_EQ(next_button_press(display.c(), std::chrono::seconds(3)), game);

  // The game moves and resizes: the overlay follows within a few frames.
  display.move(game, 260, 180, 1100, 720);
  EXPECT_TRUE(wait_until([&] { return window_rect(*x11, *own) == PixelRect{260, 180, 1100, 720}; },
                         std::chrono::seconds(3)));

  // Interact mode takes the mouse; a second Shift+F1 gives it back.
  shift_f1(display);
  ASSERT_TRUE(wait_until([&] { return !passes_clicks(display, *own); }, std::chrono::seconds(30)));
  fake_click(display.c(), display.root, 700, 500);
  EXPECT_EQ(next_button_press(display.c(), std::chrono::milliseconds(500)), std::nullopt);
  shift_f1(display);
  EXPECT_TRUE(wait_until([&] { return passes_clicks(display, *own); }, std::chrono::seconds(30)));

  overlay.process.kill_now();
}

// Above the game and never raised over anything else: a screen locker (an
// unmanaged window mapped later, above the game) stays above the overlay
// through the restyling every 2 s, with a windowed or fullscreen game, and
// with a game that starts after the overlay (Steam starts both together).
TEST(OverlayWindow, StaysAboveTheGameButBelowALaterLockScreen) {
  REQUIRE_X11_DISPLAY();
  struct Case {
    const char* what;
    bool fullscreen;
    bool game_first;
  };
  for (const Case c : {Case{"windowed game", false, true}, Case{"fullscreen game", true, true},
                       Case{"game started after the overlay", false, false}}) {
    SCOPED_TRACE(c.what);
    TestDisplay display;
    std::optional<LaunchedOverlay> overlay;  // ended however the test ends
    const auto start_overlay = [&] {
      overlay.emplace(std::vector<std::string>{"--overlay", "--mock", "--auto-close-ms", "30000"});
    };
    if (!c.game_first) start_overlay();
    const xcb_window_t game = display.create({.wm_class = bytes_of("TheIsle"), .x = 100, .y = 80,
                                              .width = 1200, .height = 800});
    if (c.fullscreen) display.add_state(game, "_NET_WM_STATE_FULLSCREEN");
    display.activate(game);
    if (c.game_first) start_overlay();

    X11* x11 = thread_x11();
    ASSERT_NE(x11, nullptr);
    const std::optional<xcb_window_t> own = overlay->find_window(*x11, display.c(), std::chrono::seconds(30));
    ASSERT_TRUE(own);
    const auto position = [&](xcb_window_t window) {
      const std::vector<xcb_window_t> stack = children_of(display.c(), display.root);
      return std::ranges::find(stack, top_level_of(display.c(), display.root, window)) - stack.begin();
    };
    if (c.fullscreen) {
      EXPECT_TRUE(wait_until([&] {
        const auto r = window_rect(*x11, *own);
        return r && r->width == display.width && r->height == display.height;
      }));
    }
    ASSERT_TRUE(wait_until([&] { return position(*own) > position(game); }));

    const xcb_window_t lock = display.create({.x = 0, .y = 0, .width = display.width,
                                              .height = display.height, .override_redirect = true});
    ASSERT_GT(position(lock), position(*own));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the overlay restyles at least every 2 s
    EXPECT_GT(position(lock), position(*own)) << "the overlay rose above the lock screen";
    EXPECT_GT(position(*own), position(game)) << "the overlay fell below the game";
  }
}
