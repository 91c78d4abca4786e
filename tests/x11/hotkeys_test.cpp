// The global hotkey service on the private Xvfb: grabs on the root window,
// key strokes injected with XTEST. Each test case runs in its own process, so
// the grabs of one case (never released) do not disturb the next.
#include <atomic>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform_linux/hotkeys.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

// Events drained until count have arrived (or 3 s passed).
std::vector<HotkeyEvent> collect(HotkeyService& service, std::size_t count) {
  std::vector<HotkeyEvent> events;
  wait_until([&] {
    drain_hotkey_events(service, events);
    return events.size() >= count;
  }, std::chrono::seconds(3));
  return events;
}

void stroke(TestDisplay& display, std::initializer_list<std::uint32_t> held, std::uint32_t key) {
  for (const std::uint32_t k : held) fake_key(display.c(), keycode_of(display.c(), k), true);
  fake_key(display.c(), keycode_of(display.c(), key), true);
  fake_key(display.c(), keycode_of(display.c(), key), false);
  for (const std::uint32_t k : held) fake_key(display.c(), keycode_of(display.c(), k), false);
}

void toggle(TestDisplay& display, std::uint32_t lock_key) { stroke(display, {}, lock_key); }

}  // namespace

TEST(Hotkeys, GrabbedStrokesArriveAsPressAndReleaseWithAnyLockKey) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  auto service = create_hotkey_service();
  ASSERT_TRUE(service) << service.error();
  std::atomic<int> wakes{0};
  set_hotkey_wake(**service, {[](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &wakes});
  const auto f1 = register_hotkey(**service, HotkeyAction::toggle, default_toggle_keys);
  ASSERT_TRUE(f1) << f1.error();
  EXPECT_EQ(*f1, hotkey_id(HotkeyAction::toggle));
  const auto shift_f1 = register_hotkey(**service, HotkeyAction::interact, default_interact_keys);
  ASSERT_TRUE(shift_f1) << shift_f1.error();
  EXPECT_EQ(*shift_f1, hotkey_id(HotkeyAction::interact));
  EXPECT_NE(*f1, *shift_f1);

  const int wakes_before = wakes.load();
  stroke(display, {}, XK_F1);
  EXPECT_EQ(collect(**service, 2), (std::vector<HotkeyEvent>{{HotkeyAction::toggle, true}, {HotkeyAction::toggle, false}}));
  EXPECT_GE(wakes.load(), wakes_before + 1);
  set_hotkey_wake(**service, {});  // before the counter goes

  stroke(display, {XK_Shift_L}, XK_F1);
  EXPECT_EQ(collect(**service, 2),
            (std::vector<HotkeyEvent>{{HotkeyAction::interact, true}, {HotkeyAction::interact, false}}));

  for (const std::uint32_t lock : {XK_Caps_Lock, XK_Num_Lock}) {
    SCOPED_TRACE(lock);
    toggle(display, lock);
    stroke(display, {}, XK_F1);
    stroke(display, {XK_Shift_L}, XK_F1);
    toggle(display, lock);
    EXPECT_EQ(collect(**service, 4),
              (std::vector<HotkeyEvent>{
                  {HotkeyAction::toggle, true}, {HotkeyAction::toggle, false}, {HotkeyAction::interact, true}, {HotkeyAction::interact, false}}));
  }

  // Nothing waiting: draining returns at once with nothing.
  std::vector<HotkeyEvent> none;
  drain_hotkey_events(**service, none);
  EXPECT_TRUE(none.empty());
}

TEST(Hotkeys, KeyHeldByAnotherClientIsAFailedRegistration) {
  REQUIRE_X11_DISPLAY();
  TestDisplay other;
  XcbReply<xcb_generic_error_t> grab(xcb_request_check(
      other.c(), xcb_grab_key_checked(other.c(), 0, other.root, 0, keycode_of(other.c(), XK_F1),
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
  ASSERT_FALSE(grab) << "the display's F1 is already taken";

  auto service = create_hotkey_service();
  ASSERT_TRUE(service) << service.error();
  const auto f1 = register_hotkey(**service, HotkeyAction::toggle, default_toggle_keys);
  ASSERT_FALSE(f1);
  EXPECT_NE(f1.error().find("another program holds this key combination"), std::string::npos)
      << f1.error();
  // The other combination is not affected.
  EXPECT_TRUE(register_hotkey(**service, HotkeyAction::interact, default_interact_keys));
}

// Another client holds F1 under Caps Lock only: the other lock-key variants
// could be grabbed, but a registration that failed must hold none of them,
// or F1 would be swallowed without Caps Lock and work under no lock state.
TEST(Hotkeys, PartlyFailedRegistrationReleasesTheGrabsItGot) {
  REQUIRE_X11_DISPLAY();
  TestDisplay other;
  const xcb_keycode_t f1 = keycode_of(other.c(), XK_F1);
  const auto grab = [&](std::uint16_t modifiers) {
    return XcbReply<xcb_generic_error_t>(xcb_request_check(
        other.c(), xcb_grab_key_checked(other.c(), 0, other.root, modifiers, f1,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
  };
  ASSERT_FALSE(grab(XCB_MOD_MASK_LOCK)) << "the display's Caps Lock+F1 is already taken";

  auto service = create_hotkey_service();
  ASSERT_TRUE(service) << service.error();
  const auto f1_registered = register_hotkey(**service, HotkeyAction::toggle, default_toggle_keys);
  ASSERT_FALSE(f1_registered);
  EXPECT_NE(f1_registered.error().find("BadAccess for 1 of its lock-key variants"), std::string::npos)
      << f1_registered.error();

  // Every variant the failed registration got is free again (NumLock is Mod2
  // on the test server; a variant nobody holds is free in any case).
  for (const std::uint16_t modifiers :
       {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_2},
        static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
    EXPECT_FALSE(grab(modifiers)) << "F1 with modifiers " << modifiers << " is still grabbed";
  }
  // A plain F1 stroke reaches no grab of the service.
  TestDisplay display;
  stroke(display, {}, XK_F1);
  std::vector<HotkeyEvent> events;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  drain_hotkey_events(**service, events);
  EXPECT_TRUE(events.empty());
  // Shift+F1 is not affected.
  EXPECT_TRUE(register_hotkey(**service, HotkeyAction::interact, default_interact_keys));
}

namespace {

bool free_for_others(TestDisplay& other, std::uint32_t keysym, std::uint16_t modifiers) {
  const xcb_keycode_t key = keycode_of(other.c(), keysym);
  XcbReply<xcb_generic_error_t> error(xcb_request_check(
      other.c(), xcb_grab_key_checked(other.c(), 0, other.root, modifiers, key, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC)));
  if (error) return false;
  xcb_ungrab_key(other.c(), key, other.root, modifiers);
  other.sync();
  return true;
}

}  // namespace

// A new combination is grabbed at once and the old one let go; one the X
// server refuses (another client holds it) leaves the old one in force.
TEST(Hotkeys, ChangedKeysAreGrabbedAndTheOldOnesLetGo) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  auto service = create_hotkey_service();
  ASSERT_TRUE(service) << service.error();
  ASSERT_TRUE(register_hotkey(**service, HotkeyAction::toggle, default_toggle_keys));
  ASSERT_TRUE(register_hotkey(**service, HotkeyAction::interact, default_interact_keys));
  EXPECT_FALSE(free_for_others(display, XK_F1, 0));

  const KeyCombo ctrl_alt_k{XK_k, key_modifier::ctrl | key_modifier::alt};
  ASSERT_TRUE(register_hotkey(**service, HotkeyAction::toggle, ctrl_alt_k));
  EXPECT_TRUE(free_for_others(display, XK_F1, 0)) << "the old toggle key is still grabbed";
  EXPECT_FALSE(free_for_others(display, XK_F1, XCB_MOD_MASK_SHIFT)) << "the other action lost its key";
  stroke(display, {}, XK_F1);  // no longer ours
  stroke(display, {XK_Control_L, XK_Alt_L}, XK_k);
  stroke(display, {XK_Shift_L}, XK_F1);
  EXPECT_EQ(collect(**service, 4),
            (std::vector<HotkeyEvent>{{HotkeyAction::toggle, true}, {HotkeyAction::toggle, false},
                                      {HotkeyAction::interact, true}, {HotkeyAction::interact, false}}));

  // Another client holds Super+K: refused with the reason, Ctrl+Alt+K stays.
  TestDisplay other;
  XcbReply<xcb_generic_error_t> held(xcb_request_check(
      other.c(), xcb_grab_key_checked(other.c(), 0, other.root, XCB_MOD_MASK_4, keycode_of(other.c(), XK_k),
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
  ASSERT_FALSE(held);
  const auto refused = register_hotkey(**service, HotkeyAction::toggle, {XK_k, key_modifier::super});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("another program holds this key combination"), std::string::npos) << refused.error();
  stroke(display, {XK_Control_L, XK_Alt_L}, XK_k);
  EXPECT_EQ(collect(**service, 2),
            (std::vector<HotkeyEvent>{{HotkeyAction::toggle, true}, {HotkeyAction::toggle, false}}));
}

// Waiting for the player's keys: the whole keyboard is ours until a key that
// is not a modifier goes down, wherever the focus is; Escape cancels.
TEST(Hotkeys, CaptureTakesTheNextCombinationPressed) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  auto service = create_hotkey_service();
  ASSERT_TRUE(service) << service.error();
  ASSERT_TRUE(register_hotkey(**service, HotkeyAction::toggle, default_toggle_keys));
  const auto caught = [&] {
    std::optional<CapturedKeys> keys;
    wait_until([&] { return (keys = take_captured_keys(**service)).has_value(); }, std::chrono::seconds(30));
    return keys;
  };

  ASSERT_TRUE(start_key_capture(**service));
  stroke(display, {}, XK_F1);  // the hotkey itself is a combination now, not a toggle
  auto keys = caught();
  ASSERT_TRUE(keys && keys->combo);
  EXPECT_EQ(*keys->combo, default_toggle_keys);

  ASSERT_TRUE(start_key_capture(**service));
  fake_key(display.c(), keycode_of(display.c(), XK_Control_L), true);  // a modifier alone is not yet it
  fake_key(display.c(), keycode_of(display.c(), XK_Shift_L), true);
  display.sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(take_captured_keys(**service));
  stroke(display, {}, XK_g);
  fake_key(display.c(), keycode_of(display.c(), XK_Shift_L), false);
  fake_key(display.c(), keycode_of(display.c(), XK_Control_L), false);
  keys = caught();
  ASSERT_TRUE(keys && keys->combo);
  EXPECT_EQ(format_key_combo(*keys->combo), "Ctrl+Shift+G");

  ASSERT_TRUE(start_key_capture(**service));
  stroke(display, {}, XK_Escape);
  keys = caught();
  ASSERT_TRUE(keys);
  EXPECT_FALSE(keys->combo);

  // The keyboard is free again: another client can grab it, and F1 is a hotkey again.
  const auto grab = await_reply(display.c(),
                                xcb_grab_keyboard(display.c(), 0, display.root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                xcb_grab_keyboard_reply);
  ASSERT_TRUE(grab);
  EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
  // ...and while it holds the keyboard, a capture is refused with the reason.
  const auto refused = start_key_capture(**service);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "another program holds the keyboard");
  xcb_ungrab_keyboard(display.c(), XCB_CURRENT_TIME);
  display.sync();
  std::vector<HotkeyEvent> none;
  drain_hotkey_events(**service, none);
  stroke(display, {}, XK_F1);
  EXPECT_EQ(collect(**service, 2),
            (std::vector<HotkeyEvent>{{HotkeyAction::toggle, true}, {HotkeyAction::toggle, false}}));
}
