#pragma once
// Which of the program's lives a start asks for: the overlay itself (the
// plain start), the watcher that runs it beside the game (--watch,
// --with-game), a change of the login autostart entry (--autostart), or a
// command to the running overlay (--toggle, --interact, --quit).
// Pure: the command line in, the mode and what is left for the overlay out.
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/launch.hpp"
#include "platform_linux/command_socket.hpp"

// No watcher option: the command line is the overlay's, read as it always was.
struct PlainStart {};

struct WatchStart {
  bool with_game = false;  // --with-game: one game session, then end
  std::vector<std::string> overlay_args;  // the other options, handed to each overlay
};

struct AutostartChange {
  bool on = false;
};

// Sent to the running overlay, as its hotkeys or "Quit overlay" would.
struct RemoteCommand {
  OverlayCommand command = OverlayCommand::toggle;
};

using RunMode = std::variant<PlainStart, WatchStart, AutostartChange, RemoteCommand, ConfigError>;

RunMode parse_run_mode(std::span<const std::string> args);
