/*
 * Turns text such as "ctrl + f1" into a KeyCombo and back. Parsing cuts the text at each "+",
 * gathers a modifier bit from every part before the last and reads the last part as the key;
 * formatting runs the other way. Both pass the key through normal_keysym, so "K" and "k" give
 * equal combinations.
 */
#include "platform_linux/key_combo.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fmt/format.h>

#include <array>
#include <cctype>
#include <utility>

#include "platform_linux/text_rules.hpp"

namespace {

// The order here is the order in formatted text: modifiers 5 (1 + 4) gives "Ctrl+Alt+".
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 4> modifier_names = {{
    {key_modifier::ctrl, "Ctrl"},
    {key_modifier::shift, "Shift"},
    {key_modifier::alt, "Alt"},
    {key_modifier::super, "Super"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::uint8_t modifier_named(std::string_view name) {
  const std::string word = lower(name);
  if (word == "ctrl" || word == "control") return key_modifier::ctrl;
  if (word == "shift") return key_modifier::shift;
  if (word == "alt") return key_modifier::alt;
  if (word == "super") return key_modifier::super;
  return 0;
}

std::uint32_t keysym_named(std::string_view name) {
  // The symbol of an ASCII letter or digit equals its character code, so no table lookup is
  // needed: "K" gives 0x6b, the same as XK_k.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return static_cast<std::uint32_t>(std::tolower(static_cast<unsigned char>(name[0])));
  }
  // XStringToKeysym needs a terminated string, and name may be a slice of a longer text.
  const std::string text(name);
  KeySym keysym = XStringToKeysym(text.c_str());
  // Function keys written in lower case ("f1").
  if (keysym == NoSymbol && text.size() >= 2 && (text[0] == 'f' || text[0] == 'F')) {
    std::string upper = text;
    upper[0] = 'F';
    keysym = XStringToKeysym(upper.c_str());
  }
  return static_cast<std::uint32_t>(keysym);
}

}  // namespace

std::uint32_t normal_keysym(std::uint32_t keysym) {
  if (keysym >= XK_A && keysym <= XK_Z) return keysym - XK_A + XK_a;
  return keysym;
}

bool is_modifier_key(std::uint32_t keysym) {
  return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) ||  // Shift, Control, Caps/Shift Lock, Meta, Alt, Super, Hyper
         keysym == XK_Num_Lock || keysym == XK_Scroll_Lock || keysym == XK_Mode_switch ||
         (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Last_Group_Lock);  // level and group shifts
}

std::string format_key_combo(KeyCombo combo) {
  std::string text;
  for (const auto& [bit, name] : modifier_names) {
    if ((combo.modifiers & bit) != 0) text += fmt::format("{}+", name);
  }
  const std::uint32_t keysym = normal_keysym(combo.keysym);
  if (keysym >= XK_a && keysym <= XK_z) {
    // XK_k lies 10 after XK_a, and 'A' + 10 is 'K'.
    text += static_cast<char>(keysym - XK_a + 'A');
  } else if (const char* name = XKeysymToString(keysym); name != nullptr) {
    text += name;
  } else {
    text += fmt::format("0x{:x}", keysym);
  }
  return text;
}

std::expected<KeyCombo, std::string> parse_key_combo(std::string_view text) {
  KeyCombo combo;
  std::string_view rest = trimmed(text);
  if (rest.empty()) return std::unexpected(std::string("no key given"));
  for (;;) {
    const std::size_t plus = rest.find('+');
    // "Ctrl+Alt+K" yields "Ctrl", then "Alt", then "K". With no "+" left, plus is npos and substr
    // takes all that remains.
    const std::string_view part = trimmed(rest.substr(0, plus));
    if (plus == std::string_view::npos) {
      const std::uint32_t keysym = keysym_named(part);
      // "Ctrl+" ends here with an empty part, so a missing key is reported as an unknown name.
      if (part.empty() || keysym == NoSymbol) {
        return std::unexpected(fmt::format("{} is not a key name", quote_escaped(part)));
      }
      if (is_modifier_key(keysym)) {
        return std::unexpected(fmt::format("{} is a modifier; a combination ends with another key", part));
      }
      combo.keysym = normal_keysym(keysym);
      return combo;
    }
    const std::uint8_t bit = modifier_named(part);
    // Zero can mean "unknown" because each modifier is a nonzero bit.
    if (bit == 0) {
      return std::unexpected(part.empty() ? std::string("an empty part between \"+\" signs")
                                          : fmt::format("{} is not Ctrl, Shift, Alt or Super", quote_escaped(part)));
    }
    // Or-ing makes a repeated modifier harmless: "Ctrl+Ctrl+K" equals "Ctrl+K".
    combo.modifiers |= bit;
    rest = rest.substr(plus + 1);
  }
}
