/*
 * Settles the question from texts already read, cheapest first: the owner, then the three window
 * texts, then the command line, for which a caller told needs_command_line fills in the field and
 * asks again.
 */
#include "platform_linux/game_match.hpp"

#include "platform_linux/text_rules.hpp"

GameMatch match_game(const WindowFacts& window, std::string_view lower_pattern) {
  using enum WindowFacts::Owner;
  if (window.owner == this_program) return GameMatch::no;
  for (const std::string_view name : {window.wm_class, window.net_wm_name, window.wm_name}) {
    if (lower_lossy_contains(name, lower_pattern)) return GameMatch::yes;
  }
  if (window.owner == none) return GameMatch::no;
  // An unreadable command line comes as a present but empty text, so the second call does not ask
  // again.
  if (!window.command_line) return GameMatch::needs_command_line;
  return command_line_matches(*window.command_line, lower_pattern) ? GameMatch::yes : GameMatch::no;
}

bool command_line_matches(std::string_view command_line, std::string_view lower_pattern) {
  return lower_lossy_contains(command_line, lower_pattern);
}
