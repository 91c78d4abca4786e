// The real overlay over a "game" window under openbox: placed on it, above
// it, following it, without taking the focus, and letting clicks through
// until Shift+F1 switches to interact mode.
#include <signal.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform_linux/x11.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr std::uint32_t keysym_f1 = 0xffbe;
constexpr std::uint32_t keysym_shift_l = 0xffe1;

void shift_f1(TestDisplay& display) {
  const xcb_keycode_t shift = keycode_of(display.c(), keysym_shift_l);
  const xcb_keycode_t f1 = keycode_of(display.c(), keysym_f1);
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

  TempDir runtime;
  TempDir data;
  Running overlay = start_binary({.args = {"--overlay", "--mock", "--auto-close-ms", "30000"},
                                  .env = {{"XDG_RUNTIME_DIR", runtime.path.string()},
                                          {"APPDATA", data.path.string()},
                                          {"OVERLAY_GAME_MATCH", std::nullopt}}});
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  std::optional<xcb_window_t> own;
  ASSERT_TRUE(wait_until([&] { return (own = find_overlay_window(*x11, display.c(), overlay.pid)).has_value(); },
                         std::chrono::seconds(10)));

  EXPECT_TRUE(wait_until([&] { return x11->absolute_rect(*own) == AbsoluteRect{200, 150, 1024, 700}; }));
  // Unmanaged: above every managed window and in no taskbar, pager or client list.
  const auto attributes = await_reply(display.c(), xcb_get_window_attributes(display.c(), *own),
                                      xcb_get_window_attributes_reply);
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(attributes->override_redirect);
  const std::vector<std::uint32_t> clients = x11->card32(x11->root, x11->atoms.net_client_list);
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
  EXPECT_TRUE(wait_until([&] { return x11->absolute_rect(*own) == AbsoluteRect{260, 180, 1100, 720}; },
                         std::chrono::seconds(3)));

  // Interact mode takes the mouse; a second Shift+F1 gives it back.
  shift_f1(display);
  ASSERT_TRUE(wait_until([&] { return !passes_clicks(display, *own); }, std::chrono::seconds(3)));
  fake_click(display.c(), display.root, 700, 500);
  EXPECT_EQ(next_button_press(display.c(), std::chrono::milliseconds(500)), std::nullopt);
  shift_f1(display);
  EXPECT_TRUE(wait_until([&] { return passes_clicks(display, *own); }, std::chrono::seconds(3)));

  kill(overlay.pid, SIGKILL);
  wait_binary(overlay, std::chrono::seconds(5));
}
