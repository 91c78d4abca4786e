#pragma once
// The watcher: waits for the game's window with one X11 connection and
// nothing else, runs the overlay over the game as a child process, ends it
// when the game has gone and starts it again after a crash.
#include <signal.h>

#include <string>
#include <vector>

#include "watch/watch_rules.hpp"
#include "watch/windowless_game.hpp"

struct WatcherSetup {
  bool with_game = false;  // end with the first game session (--with-game)
  std::string program;     // the overlay's executable
  std::vector<std::string> overlay_args;  // after "--overlay", for every overlay it starts
  WatchTiming timing;
  WindowlessTiming windowless;  // a game that runs with no window is told about after a minute
};

// SIGTERM, SIGINT and SIGHUP (the terminal closed) reach the watcher
// through a descriptor beside the display's (the overlays start with them
// unblocked again). Blocked before the watcher's pid file is written, so none
// ends it without the shut-down that removes the file. Returns the set.
sigset_t block_watcher_signals();

// Runs until SIGTERM, SIGINT or SIGHUP (status 0), the end of a --with-game session
// (0), an overlay's configuration error (2) or a failure to start (1). The
// one-watcher-per-user lock is the caller's.
int run_watcher(const WatcherSetup& setup);
