// The change of an action's keys from the "Keys" window as a table: a state
// of the window, one thing that happens, and the state and the work outside
// that follow.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/rebinding.hpp"

using namespace std::chrono_literals;

namespace {

constexpr HotkeyAction toggle = HotkeyAction::toggle;
constexpr HotkeyAction interact = HotkeyAction::interact;
const KeyCombo ctrl_k{'k', key_modifier::ctrl};
const Clock::time_point t0 = Clock::time_point(100s);

// What happens, one of:
struct Frame {  // a frame, with what the wait caught by then
  std::optional<CapturedKeys> caught;
  Clock::duration since_start = 1s;
  bool interactive = true;
};
struct Window {  // the "Keys" window's requests
  KeysPanelRequests requests;
};
struct WaitRefused {  // the keyboard grab for the wait failed
  std::string error;
};
struct Tried {  // new keys were tried
  Rebinding rebinding;
  RebindOutcome outcome;
};
using Event = std::variant<Frame, Window, WaitRefused, Tried>;

KeyChange happen(KeysEntry& entry, const KeyBindings& keys, const Event& event) {
  if (const auto* frame = std::get_if<Frame>(&event)) {
    return follow_wait(entry, keys, frame->caught, frame->interactive, t0 + frame->since_start);
  }
  if (const auto* window = std::get_if<Window>(&event)) return answer_keys_window(entry, window->requests, t0);
  if (const auto* refused = std::get_if<WaitRefused>(&event)) {
    note_wait_refused(entry, *entry.capturing, refused->error);
  } else {
    const Tried& tried = std::get<Tried>(event);
    note_rebinding(entry, tried.rebinding, tried.outcome);
  }
  return {};
}

struct Note {
  std::string text;
  bool error = false;
};

struct Case {
  const char* name;
  std::optional<HotkeyAction> waiting;  // before: the window is open and waits for this action's keys
  Event event;
  std::optional<HotkeyAction> waiting_after;
  Note toggle_note;  // the notes after, per action
  Note interact_note;
  KeyChange change;  // the work outside the window
  bool open_after = true;
  bool open_before = true;
};

TEST(Rebinding, EachStepOfAChange) {
  const std::vector<Case> cases = {
      // A frame while waiting.
      {"keys caught", toggle, Frame{CapturedKeys{ctrl_k}}, {}, {}, {}, {.rebind = Rebinding{toggle, ctrl_k}}},
      {"its own keys again", toggle, Frame{CapturedKeys{default_toggle_keys}}, {}, {}, {},
       {.rebind = Rebinding{toggle, default_toggle_keys}}},
      {"the other action's keys", interact, Frame{CapturedKeys{default_toggle_keys}}, {}, {},
       {"F1 is already the show/hide key", true}, {}},
      {"Escape", interact, Frame{CapturedKeys{}}, {}, {}, {"unchanged"}, {}},
      {"nothing yet", toggle, Frame{{}, 9999ms}, toggle, {}, {}, {}},
      {"nothing for 10 s", toggle, Frame{{}, 10s}, {}, {"unchanged: no keys were pressed"}, {},
       {.stop_waiting = true}},
      {"interact mode left", interact, Frame{{}, 1s, false}, {}, {}, {"unchanged: no keys were pressed"},
       {.stop_waiting = true}},
      {"window closed by the control row's button", toggle, Frame{}, {}, {"unchanged: no keys were pressed"}, {},
       {.stop_waiting = true}, false, false},
      {"keys without a wait", {}, Frame{CapturedKeys{ctrl_k}}, {}, {}, {}, {}},
      // The window's requests.
      {"Change", {}, Window{{.change = 1}}, interact, {}, {}, {.start_waiting = interact}},
      {"Change on the other row while waiting", interact, Window{{.change = 0}}, toggle, {}, {},
       {.stop_waiting = true, .start_waiting = toggle}},
      {"Cancel", toggle, Window{{.cancel = true}}, {}, {"unchanged"}, {}, {.stop_waiting = true}},
      {"window closed while waiting", interact, Window{{.close = true}}, {}, {}, {"unchanged"},
       {.stop_waiting = true}, false},
      {"window closed", {}, Window{{.close = true}}, {}, {}, {}, {}, false},
      // What the work outside came to.
      {"keyboard grab refused", toggle, WaitRefused{"another program holds the keyboard"}, {},
       {"cannot wait for keys: another program holds the keyboard", true}, {}, {}},
      {"saved", {}, Tried{{toggle, ctrl_k}, {}}, {}, {"now Ctrl+K, saved"}, {}, {}},
      {"the X server refused", {}, Tried{{interact, ctrl_k}, {Rebound::not_grabbed, "held by another client"}}, {},
       {}, {"Ctrl+K cannot be used: held by another client", true}, {}},
      {"not saved", {}, Tried{{toggle, ctrl_k}, {Rebound::not_saved, "read-only file system"}}, {},
       {"Ctrl+K in force for this run; not saved: read-only file system", true}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeysEntry entry{.open = c.open_before, .capturing = c.waiting, .capture_started = t0};
    const KeyChange change = happen(entry, KeyBindings{}, c.event);
    EXPECT_EQ(entry.capturing, c.waiting_after);
    EXPECT_EQ(entry.notes[0], c.toggle_note.text);
    EXPECT_EQ(entry.note_is_error[0], c.toggle_note.error);
    EXPECT_EQ(entry.notes[1], c.interact_note.text);
    EXPECT_EQ(entry.note_is_error[1], c.interact_note.error);
    EXPECT_EQ(change, c.change);
    EXPECT_EQ(entry.open, c.open_after);
  }
}

// A new wait starts at the request's time and clears the action's last note.
TEST(Rebinding, AWaitStartsNowWithTheNoteCleared) {
  KeysEntry entry{.open = true, .notes = {"Ctrl+K cannot be used: held", ""}, .note_is_error = {true, false}};
  answer_keys_window(entry, {.change = 0}, t0 + 5s);
  EXPECT_EQ(entry.capture_started, t0 + 5s);
  EXPECT_EQ(entry.notes[0], "");
  EXPECT_FALSE(entry.note_is_error[0]);
  // It ends 10 s after that, not after the entry's first wait.
  EXPECT_EQ(follow_wait(entry, {}, std::nullopt, true, t0 + 14s), KeyChange{});
  EXPECT_EQ(follow_wait(entry, {}, std::nullopt, true, t0 + 15s), KeyChange{.stop_waiting = true});
}

// Without X11 the wait reads the window's keys: modifiers pressed on their
// own are passed over, the first other combination counts, Escape cancels.
TEST(Rebinding, KeysCaughtInTheWindow) {
  const KeyCombo ctrl{0xffe3, key_modifier::ctrl};
  const KeyCombo escape{0xff1b, 0};
  EXPECT_EQ(keys_caught_in_window({}), std::nullopt);
  EXPECT_EQ(keys_caught_in_window(std::vector{ctrl}), std::nullopt);
  EXPECT_EQ(keys_caught_in_window(std::vector{ctrl, ctrl_k, default_toggle_keys})->combo, ctrl_k);
  EXPECT_EQ(keys_caught_in_window(std::vector{escape, ctrl_k})->combo, std::nullopt);
  EXPECT_EQ(keys_caught_in_window(std::vector{KeyCombo{0xff1b, key_modifier::shift}})->combo,
            (KeyCombo{0xff1b, key_modifier::shift}));  // Shift+Escape is a combination like any other
}

// Two changes of one frame, the decision's and the window's: the grab is let
// go once, the keys tried, then the next wait's grab taken.
TEST(Rebinding, ChangesOfOneFrameAddUp) {
  const KeyChange caught{.rebind = Rebinding{toggle, ctrl_k}};
  const KeyChange next{.start_waiting = interact};
  EXPECT_EQ(followed_by(caught, next), (KeyChange{.rebind = Rebinding{toggle, ctrl_k}, .start_waiting = interact}));
  EXPECT_EQ(followed_by(KeyChange{.stop_waiting = true}, KeyChange{}), KeyChange{.stop_waiting = true});
  EXPECT_EQ(followed_by(KeyChange{}, KeyChange{.stop_waiting = true, .start_waiting = toggle}),
            (KeyChange{.stop_waiting = true, .start_waiting = toggle}));
}

}  // namespace
