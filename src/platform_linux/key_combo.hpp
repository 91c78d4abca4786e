#pragma once
// A key combination as a player writes it ("F1", "Shift+F1", "Ctrl+Alt+K"):
// one key of the keyboard, named as X11 names its key symbols, with any of
// Ctrl, Shift, Alt and Super. Pure: the names come from Xlib's table, no
// display is asked.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace key_modifier {
inline constexpr std::uint8_t ctrl = 1;
inline constexpr std::uint8_t shift = 2;
inline constexpr std::uint8_t alt = 4;
inline constexpr std::uint8_t super = 8;
}  // namespace key_modifier

struct KeyCombo {
  std::uint32_t keysym = 0;    // letters as their lower-case symbol
  std::uint8_t modifiers = 0;  // key_modifier bits
  bool operator==(const KeyCombo&) const = default;
};

inline constexpr std::uint32_t keysym_f1 = 0xffbe;  // XK_F1
inline constexpr KeyCombo default_toggle_keys{keysym_f1, 0};
inline constexpr KeyCombo default_interact_keys{keysym_f1, key_modifier::shift};

// "Ctrl+Shift+Alt+Super+Key" in that order; a letter as its capital ("Ctrl+K").
std::string format_key_combo(KeyCombo combo);

// Modifiers in any order and case ("ctrl", "Control", "SHIFT", "Alt",
// "Super"), spaces around the "+" allowed, then one key: a letter or digit in
// either case, or an X11 key name ("F1", "Return", "space", "KP_Add",
// "0xffbe"). The error says what is wrong.
std::expected<KeyCombo, std::string> parse_key_combo(std::string_view text);

// Shift, Ctrl, Alt, Super, Meta, the lock keys and the like: pressed alone
// they are not a combination.
bool is_modifier_key(std::uint32_t keysym);

// A key symbol as a combination stores it: capitals become lower-case letters.
std::uint32_t normal_keysym(std::uint32_t keysym);
