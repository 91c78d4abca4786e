/*
 * Turns the text of the key file into two key bindings and back. Loading reads the file, hands its
 * text to the parser and prints the problems the parser collected. Parsing has no failure result:
 * a bad line only adds a problem, and the bindings returned are filled in either way. Saving
 * builds the whole text anew from the bindings, so comments a user added to the file are lost.
 */
#include "app/key_settings.hpp"

#include <fmt/format.h>

#include "base/data_dir.hpp"
#include "base/diagnostic.hpp"
#include "platform_linux/text_rules.hpp"

namespace {

// The result is a view into the caller's text and is valid only as long as that text. Dropping
// '\r' lets files with CRLF line ends parse.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

KeySettingsRead read_key_settings(std::string_view text) {
  KeySettingsRead read;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may have no newline. Then end is npos and the rest must be emptied here: npos
    // + 1 wraps to 0, so substr would return the same text and the loop would never end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = trimmed(line);
    // Comment signs count only at the start of a line: "toggle = F1 # note" hands "F1 # note" to
    // the key parser.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      read.problems.push_back(
          fmt::format("cannot read the line {} (expected toggle = KEYS or interact = KEYS)", quote_escaped(line)));
      continue;
    }
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    KeyCombo* target = name == "toggle" ? &read.keys.toggle : name == "interact" ? &read.keys.interact : nullptr;
    // An unknown name also gets the interact default here, but the null target below leaves the
    // loop turn before it is used.
    const KeyCombo fallback = name == "toggle" ? default_toggle_keys : default_interact_keys;
    if (target == nullptr) {
      read.problems.push_back(fmt::format("unknown setting {} (toggle or interact)", quote_escaped(name)));
      continue;
    }
    // The last line for an action wins, even a bad one: after a good "toggle" line, an unreadable
    // second one puts the default back.
    if (auto combo = parse_key_combo(value)) {
      *target = *combo;
    } else {
      *target = fallback;
      read.problems.push_back(fmt::format("cannot read {} for {}: {}; {} is kept", quote_escaped(value), name,
                                          combo.error(), format_key_combo(fallback)));
    }
  }
  // Tested after the last line because a file that sets one action can collide with the default of
  // the other. Both are reset, not just the one that was changed.
  if (read.keys.toggle == read.keys.interact) {
    read.problems.push_back(fmt::format("toggle and interact are both {}; the defaults {} and {} are kept",
                                        format_key_combo(read.keys.toggle), format_key_combo(default_toggle_keys),
                                        format_key_combo(default_interact_keys)));
    read.keys = KeyBindings{};
  }
  return read;
}

std::string key_settings_text(const KeyBindings& keys) {
  return fmt::format(
      "# The overlay's keys: toggle shows and hides its windows, interact switches\n"
      "# between click-through and interact mode. A combination is a key name with\n"
      "# any of Ctrl, Shift, Alt and Super in front, joined by \"+\": F1, Shift+F1,\n"
      "# Ctrl+Alt+K, Super+grave. The overlay's \"Keys\" entry writes this file too.\n"
      "toggle = {}\n"
      "interact = {}\n",
      format_key_combo(keys.toggle), format_key_combo(keys.interact));
}

KeyBindings load_key_settings() {
  const auto path = app_data_path(key_settings_file);
  const auto say = [&](const std::string& problem) {
    print_diagnostic(fmt::format("[keys] {}: {}\n", path ? path->string() : std::string(key_settings_file), problem));
  };
  const auto text = read_data_file_or_why(key_settings_file);
  if (!text) {
    // An error without a message is the case of no file, which stays silent.
    if (text.error()) {
      say(fmt::format("cannot read the file: {}; the defaults {} and {} are kept", *text.error(),
                      format_key_combo(default_toggle_keys), format_key_combo(default_interact_keys)));
    }
    return {};
  }
  const KeySettingsRead read = read_key_settings(*text);
  for (const std::string& problem : read.problems) say(problem);
  return read.keys;
}

std::expected<void, std::string> save_key_settings(const KeyBindings& keys) {
  return save_data_file(key_settings_file, key_settings_text(keys), {});
}
