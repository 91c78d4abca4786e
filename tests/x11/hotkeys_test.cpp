// The global hotkey service on the private Xvfb: grabs on the root window,
// key strokes injected with XTEST. Each test case runs in its own process, so
// the grabs of one case (never released) do not disturb the next.
#include <atomic>

#include <gtest/gtest.h>

#include "platform_linux/hotkeys.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

std::atomic<int> wakes{0};
void count_wake() { ++wakes; }

constexpr std::uint32_t keysym_f1 = 0xffbe;
constexpr std::uint32_t keysym_shift_l = 0xffe1;
constexpr std::uint32_t keysym_caps_lock = 0xffe5;
constexpr std::uint32_t keysym_num_lock = 0xff7f;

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
  auto service = create_hotkey_service(count_wake);
  ASSERT_TRUE(service) << service.error();
  const auto f1 = register_hotkey(**service, HotkeyCombo::F1);
  ASSERT_TRUE(f1) << f1.error();
  EXPECT_EQ(*f1, hotkey_id(HotkeyCombo::F1));
  const auto shift_f1 = register_hotkey(**service, HotkeyCombo::ShiftF1);
  ASSERT_TRUE(shift_f1) << shift_f1.error();
  EXPECT_EQ(*shift_f1, hotkey_id(HotkeyCombo::ShiftF1));
  EXPECT_NE(*f1, *shift_f1);

  const int wakes_before = wakes.load();
  stroke(display, {}, keysym_f1);
  EXPECT_EQ(collect(**service, 2), (std::vector<HotkeyEvent>{{*f1, true}, {*f1, false}}));
  EXPECT_GE(wakes.load(), wakes_before + 1);

  stroke(display, {keysym_shift_l}, keysym_f1);
  EXPECT_EQ(collect(**service, 2),
            (std::vector<HotkeyEvent>{{*shift_f1, true}, {*shift_f1, false}}));

  for (const std::uint32_t lock : {keysym_caps_lock, keysym_num_lock}) {
    SCOPED_TRACE(lock);
    toggle(display, lock);
    stroke(display, {}, keysym_f1);
    stroke(display, {keysym_shift_l}, keysym_f1);
    toggle(display, lock);
    EXPECT_EQ(collect(**service, 4),
              (std::vector<HotkeyEvent>{
                  {*f1, true}, {*f1, false}, {*shift_f1, true}, {*shift_f1, false}}));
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
      other.c(), xcb_grab_key_checked(other.c(), 0, other.root, 0, keycode_of(other.c(), keysym_f1),
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
  ASSERT_FALSE(grab) << "the display's F1 is already taken";

  auto service = create_hotkey_service(count_wake);
  ASSERT_TRUE(service) << service.error();
  const auto f1 = register_hotkey(**service, HotkeyCombo::F1);
  ASSERT_FALSE(f1);
  EXPECT_NE(f1.error().find("another program holds this key combination"), std::string::npos)
      << f1.error();
  // The other combination is not affected.
  EXPECT_TRUE(register_hotkey(**service, HotkeyCombo::ShiftF1));
}
