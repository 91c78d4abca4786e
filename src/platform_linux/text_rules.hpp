#pragma once
// Pure text rules of the desktop integration: decoding X11 property bytes,
// the game match pattern, quoting for the probe printout and the pid file's
// format. Kept apart from the X11 and file code so they are tested alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Decodes bytes as UTF-8 (each maximal ill-formed part becomes U+FFFD, NUL
// bytes stay) and lower-cases every character.
std::string lower_lossy(std::string_view bytes);

// lower_lossy(bytes) contains lower_pattern. ASCII bytes, the usual case,
// are compared in place without building the lower-case text.
bool lower_lossy_contains(std::string_view bytes, std::string_view lower_pattern);

inline constexpr std::string_view default_game_pattern = "theisle";

// OVERLAY_GAME_MATCH when set and valid UTF-8, else "theisle"; not
// lower-cased. An empty pattern is found in every window: the lookup takes
// the first viewable one (the watcher, which would start the overlay over
// any window, replaces it with the default).
std::string game_match_pattern();

// The text in double quotes with quotes, backslashes and control characters
// escaped (\", \\, \n, \r, \t, \0, else \u{hex}). Expects valid UTF-8.
std::string quote_escaped(std::string_view text);

// Whitespace (ASCII) trimmed at both ends.
std::string_view trim_space(std::string_view text);

// A pid file's text: trimmed, an optional "+", one or more digits, at most
// 4294967295.
std::optional<std::uint32_t> parse_pid_text(std::string_view text);

// What /proc/<pid>/comm shows for a program of this file name: its first 15
// bytes, or the whole name when the cut would split a UTF-8 character.
std::string expected_comm(std::string_view executable_name);
