#pragma once
// The command line, read once, left to right, into one record: which of the
// program's lives it asks for (the overlay, the watcher that runs it beside
// the game, a change of the login entry, a command to the running overlay,
// the session probe) and the overlay's own options. Every option is named
// once, in the table of command_line.cpp. Pure: only start-up prints and exits.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform_linux/command_socket.hpp"

struct CommandLine {
  // "--x11-probe" anywhere, even where a value stands: nothing else is looked at.
  bool probe = false;
  // "-h"/"--help" read before any invalid argument; what follows is not looked at.
  bool help = false;
  // The first invalid argument, or a combination that makes no sense, as the
  // text after "configuration error: ". Reading stops at it.
  std::optional<std::string> error;

  // The lives besides the plain overlay; none of them: the overlay.
  std::optional<std::string> watch;  // "--watch" or "--with-game", as given
  bool with_game = false;            // the watcher for one game session
  std::optional<bool> autostart;     // "--autostart on|off"
  std::optional<OverlayCommand> command;  // "--toggle", "--interact", "--quit"

  // The overlay's options; the environment gives what they leave out.
  std::optional<bool> overlay;  // "--overlay" or "--windowed", the later one
  bool mock = false;
  std::optional<std::uint64_t> auto_close_ms;
  std::optional<std::string> harness_id;
  // Those options as given, in order: what the watcher hands each overlay it starts.
  std::vector<std::string> overlay_args;

  // Reading ended early: the usage text or a configuration error.
  bool ended_early() const { return help || error.has_value(); }
};

// args excludes the program name.
CommandLine read_command_line(std::span<const std::string> args);

// "+250" and "0250" are numbers; "-5", "1e3", "" and anything above 2^64-1 are not.
std::optional<std::uint64_t> parse_millis(std::string_view text);
