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
  const auto f1 = register_hotkey(**service, HotkeyCombo::F1);
  ASSERT_TRUE(f1) << f1.error();
  EXPECT_EQ(*f1, hotkey_id(HotkeyCombo::F1));
  const auto shift_f1 = register_hotkey(**service, HotkeyCombo::ShiftF1);
  ASSERT_TRUE(shift_f1) << shift_f1.error();
  EXPECT_EQ(*shift_f1, hotkey_id(HotkeyCombo::ShiftF1));
  EXPECT_NE(*f1, *shift_f1);

  const int wakes_before = wakes.load();
  stroke(display, {}, XK_F1);
  EXPECT_EQ(collect(**service, 2), (std::vector<HotkeyEvent>{{HotkeyCombo::F1, true}, {HotkeyCombo::F1, false}}));
  EXPECT_GE(wakes.load(), wakes_before + 1);
  set_hotkey_wake(**service, {});  // before the counter goes

  stroke(display, {XK_Shift_L}, XK_F1);
  EXPECT_EQ(collect(**service, 2),
            (std::vector<HotkeyEvent>{{HotkeyCombo::ShiftF1, true}, {HotkeyCombo::ShiftF1, false}}));

  for (const std::uint32_t lock : {XK_Caps_Lock, XK_Num_Lock}) {
    SCOPED_TRACE(lock);
    toggle(display, lock);
    stroke(display, {}, XK_F1);
    stroke(display, {XK_Shift_L}, XK_F1);
    toggle(display, lock);
    EXPECT_EQ(collect(**service, 4),
              (std::vector<HotkeyEvent>{
                  {HotkeyCombo::F1, true}, {HotkeyCombo::F1, false}, {HotkeyCombo::ShiftF1, true}, {HotkeyCombo::ShiftF1, false}}));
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
  const auto f1 = register_hotkey(**service, HotkeyCombo::F1);
  ASSERT_FALSE(f1);
  EXPECT_NE(f1.error().find("another program holds this key combination"), std::string::npos)
      << f1.error();
  // The other combination is not affected.
  EXPECT_TRUE(register_hotkey(**service, HotkeyCombo::ShiftF1));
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
  const auto f1_registered = register_hotkey(**service, HotkeyCombo::F1);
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
  EXPECT_TRUE(register_hotkey(**service, HotkeyCombo::ShiftF1));
}
