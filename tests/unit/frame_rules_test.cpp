#include <vector>

#include <gtest/gtest.h>

#include "app/frame_rules.hpp"

using namespace std::chrono_literals;

namespace {

const Clock::time_point t0 = Clock::time_point(100s);

TEST(AutoClose, ClosesOnTheFirstFrameAtOrAfterTheDeadline) {
  EXPECT_FALSE(auto_close_due(t0, std::nullopt, t0 + 100h));
  EXPECT_FALSE(auto_close_due(t0, Millis(500), t0 + 499ms));
  EXPECT_TRUE(auto_close_due(t0, Millis(500), t0 + 500ms));
  EXPECT_TRUE(auto_close_due(t0, Millis(500), t0 + 2s));
  EXPECT_FALSE(auto_close_due(t0, Millis(UINT64_MAX), t0 + 1000h));
}

TEST(ModeInput, FlipsEachFlagOncePerFrame) {
  constexpr HotkeyAction toggle = HotkeyAction::toggle;
  constexpr HotkeyAction interact = HotkeyAction::interact;
  const KeyCombo f1 = default_toggle_keys;
  const KeyCombo shift_f1 = default_interact_keys;
  const KeyCombo ctrl_k{'k', key_modifier::ctrl};
  const KeyBindings defaults;
  const KeyBindings changed{.toggle = ctrl_k, .interact = f1};
  struct Case {
    KeyBindings keys;
    std::vector<KeyCombo> window;
    std::vector<HotkeyEvent> events;
    bool panels;
    bool interact;
  };
  const std::vector<Case> cases = {
      {defaults, {}, {}, false, false},
      {defaults, {f1}, {}, true, false},
      {defaults, {shift_f1}, {}, false, true},
      {defaults, {ctrl_k}, {}, false, false},                     // not a key in force
      // A modifier neither combination uses is ignored in the window: it
      // swallowed the key before.
      {defaults, {{0xffbe, key_modifier::ctrl}}, {}, true, false},                      // Ctrl+F1 is F1
      {defaults, {{0xffbe, key_modifier::ctrl | key_modifier::shift}}, {}, false, true},  // and Shift+F1
      {defaults, {{0xffbe, key_modifier::alt | key_modifier::super}}, {}, true, false},
      {changed, {{'k', key_modifier::ctrl | key_modifier::shift}}, {}, true, false},
      {changed, {{0xffbe, key_modifier::ctrl}}, {}, false, false},  // Ctrl is the toggle's: Ctrl+F1 is neither
      {changed, {{'k', 0}}, {}, false, false},
      {defaults, {}, {{toggle, true}}, true, false},
      {defaults, {}, {{toggle, false}}, false, false},             // a release changes nothing
      {defaults, {}, {{toggle, true}, {toggle, true}}, true, false},  // two presses: one request
      {defaults, {f1}, {{toggle, true}}, true, false},             // window key and hotkey together
      {defaults, {}, {{interact, true}}, false, true},
      {defaults, {}, {{interact, true}, {toggle, true}}, true, true},  // both in one frame
      {defaults, {f1}, {{interact, false}}, true, false},
      // Keys changed: the window's keys follow them.
      {changed, {ctrl_k}, {}, true, false},
      {changed, {f1}, {}, false, true},
      {changed, {shift_f1}, {}, false, true},  // Shift is neither's now: F1 with Shift held
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const ModeRequests r = mode_requests(c.keys, c.window, c.events);
    EXPECT_EQ(r.panels, c.panels) << "case " << i;
    EXPECT_EQ(r.interact, c.interact) << "case " << i;
  }
}

TEST(ModeInput, ANewCombinationTheOtherActionHasIsRefused) {
  const KeyBindings keys;
  EXPECT_EQ(rebind_refusal(keys, HotkeyAction::toggle, default_interact_keys),
            "Shift+F1 is already the interact mode key");
  EXPECT_EQ(rebind_refusal(keys, HotkeyAction::interact, default_toggle_keys), "F1 is already the show/hide key");
  EXPECT_EQ(rebind_refusal(keys, HotkeyAction::toggle, default_toggle_keys), std::nullopt);  // its own keys again
  EXPECT_EQ(rebind_refusal(keys, HotkeyAction::interact, KeyCombo{'k', key_modifier::ctrl}), std::nullopt);
}

TEST(Suspension, GraceThenHideAfterFocusLost) {
  // Never in the first 4 s.
  EXPECT_FALSE(is_suspended(false, std::nullopt, t0, t0 + 3999ms));
  EXPECT_TRUE(is_suspended(false, std::nullopt, t0, t0 + 4s));
  // Focus keeps the windows; they stay 1.5 s after it went.
  EXPECT_FALSE(is_suspended(true, t0 + 10s, t0, t0 + 10s));
  EXPECT_FALSE(is_suspended(false, t0 + 10s, t0, t0 + 11499ms));
  EXPECT_TRUE(is_suspended(false, t0 + 10s, t0, t0 + 11500ms));
  // Focus seen late in the grace period still counts after it.
  EXPECT_FALSE(is_suspended(false, t0 + 3s, t0, t0 + 4s));
}

TEST(WindowsShown, DependOnConnectionAndFeed) {
  Feed admin;
  admin.is_admin = true;
  admin.currency = Currency{};
  Feed player;
  player.error = "";
  struct Case {
    ConnectionState connection;
    std::optional<Feed> feed;
    bool my_dino, storage, badge, error_line;
  };
  const std::vector<Case> cases = {
      {Connecting{}, std::nullopt, true, false, false, false},
      {Pairing{"C", "u", 5}, admin, true, false, false, false},  // older feed: no storage, no badge
      {Error{"x"}, player, true, false, false, true},            // error line regardless of state
      {Connected{}, player, false, true, false, true},           // not admin: no My Dino
      {Connected{}, admin, true, true, true, false},
      {Mock{}, admin, true, true, true, false},
      {Connected{}, std::nullopt, false, true, false, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const WindowsShown s = windows_shown(cases[i].connection, cases[i].feed ? &*cases[i].feed : nullptr);
    EXPECT_EQ(s.my_dino, cases[i].my_dino) << "case " << i;
    EXPECT_EQ(s.storage, cases[i].storage) << "case " << i;
    EXPECT_TRUE(s.map) << "case " << i;
    EXPECT_EQ(s.currency_badge, cases[i].badge) << "case " << i;
    EXPECT_EQ(s.error_line, cases[i].error_line) << "case " << i;
  }
}

}  // namespace
