#pragma once
// Which window is the game's, as a pure rule over what the lookup read of
// one window: tested without a display, and asked by the lookup
// (game_target, game_watch) for each candidate in turn; and which process
// is the game's, by the same rule over its command line (game_process).
#include <optional>
#include <string_view>

// What the lookup knows of one window. The texts are the properties' bytes
// as read, in any encoding: they are compared lower-cased, ill-formed UTF-8
// replaced (lower_lossy in text_rules.hpp).
struct WindowFacts {
  std::string_view wm_class;     // WM_CLASS: instance and class, each ended by a NUL
  std::string_view net_wm_name;  // _NET_WM_NAME
  std::string_view wm_name;      // WM_NAME
  // The process the window's _NET_WM_PID names, if any: this program (the
  // overlay, or under the watcher the overlay it started) or another.
  enum class Owner { none, this_program, other } owner = Owner::none;
  // Another owner's command line (/proc/<pid>/cmdline, its arguments each
  // ended by a NUL) once it was read; empty when it could not be read.
  std::optional<std::string_view> command_line;
};

enum class GameMatch {
  no,
  yes,
  // The window's names do not hold the pattern and another process owns it:
  // the answer is in that process's command line. The lookup reads it only
  // then, as it costs a file of /proc per process.
  needs_command_line,
};

// A window of this program is never the game's, whatever it is called (our
// command line may well hold the pattern). Any other window is the game's
// when its class, either of its names or its owner's command line holds
// lower_pattern: the game pattern (game_match_pattern), lower-cased; an empty
// one is held by every window.
GameMatch match_game(const WindowFacts& window, std::string_view lower_pattern);

// Whether a command line (/proc/<pid>/cmdline: the arguments each ended by a
// NUL) is the game's: it holds lower_pattern. The part of match_game that
// asks the window's owner, and the whole test of a process without a window.
bool command_line_matches(std::string_view command_line, std::string_view lower_pattern);
