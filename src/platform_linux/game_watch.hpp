#pragma once
// Watching the display for the game's window without any window of our own:
// one X11 connection that listens to the root window (its client list and
// the top-level windows mapped, unmapped and destroyed) and runs the game
// lookup when those say something changed.
#include <expected>
#include <string>

#include "platform_linux/x11.hpp"

struct GameWatchSeen {
  bool shown = false;    // a viewable window matches the game
  bool present = false;  // a matching window exists, shown or minimised
  // A window manager publishes a client list. Without one, changes of the
  // game's window are not all announced on the root window, and the caller
  // looks again now and then.
  bool listed = false;
};

struct GameWatch {
  X11 x11;
};

// Opens the connection and selects the root window's events.
std::expected<GameWatch, std::string> open_game_watch();

// The connection's descriptor, to wait on with poll.
int game_watch_fd(const GameWatch& watch);

// Takes every event that has arrived; true when one of them may change what
// look_for_game finds. An error when the connection has broken.
std::expected<bool, std::string> take_watch_events(GameWatch& watch);

// The game lookup's matching rules (OVERLAY_GAME_MATCH included). A
// minimised game counts as present only where the window manager lists its
// clients: elsewhere an unmapped window cannot be told from a withdrawn one.
GameWatchSeen look_for_game(const GameWatch& watch);
