#pragma once
// The keys of the two actions, kept in "overlay-keys.ini" in the data
// directory: one line an action ("toggle = F1", "interact = Shift+F1"),
// comments after "#" or ";". Reading and writing the text is pure; a line
// that cannot be read keeps that action's default.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform_linux/key_combo.hpp"

inline constexpr std::string_view key_settings_file = "overlay-keys.ini";

struct KeyBindings {
  KeyCombo toggle = default_toggle_keys;
  KeyCombo interact = default_interact_keys;
  bool operator==(const KeyBindings&) const = default;
};

struct KeySettingsRead {
  KeyBindings keys;
  std::vector<std::string> problems;  // one sentence each, naming the value
};

KeySettingsRead read_key_settings(std::string_view text);

// The file's text: a comment on how to edit it, then both lines.
std::string key_settings_text(const KeyBindings& keys);

// From the data directory; each problem is printed once on standard error
// as "[keys] <file>: <problem>". No file: the defaults, silently.
KeyBindings load_key_settings();

// Replaces the file at once (written beside it, renamed over it).
std::expected<void, std::string> save_key_settings(const KeyBindings& keys);
