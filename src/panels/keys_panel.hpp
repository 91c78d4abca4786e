#pragma once
// The "Keys" window: the two actions with the keys in force, a "Change"
// button each, and what became of the last change. It only draws and says
// what the player asked for; the frame grabs, saves and refuses.
#include <array>
#include <optional>
#include <string>

struct KeysPanelView {
  std::array<std::string, 2> keys;     // show/hide, interact: as written ("Shift+F1")
  std::optional<int> capturing;        // the row waiting for the player's keys
  std::array<std::string, 2> notes;    // per row: why a change was refused, or what happened
  std::array<bool, 2> note_is_error{};
};

struct KeysPanelRequests {
  std::optional<int> change;  // start waiting for keys for this row
  bool cancel = false;        // stop waiting
  bool close = false;
};

// Titles of the two rows.
inline constexpr std::array<const char*, 2> key_action_titles = {"Show/hide windows", "Interact mode"};

KeysPanelRequests keys_panel(const KeysPanelView& view);
