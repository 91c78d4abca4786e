#pragma once
// The game that shows no X11 window: with Proton's Wayland driver
// (PROTON_ENABLE_WAYLAND=1) the game is a native Wayland window, which the
// overlay cannot follow, and the watcher would wait for its window forever.
// Where a Wayland session is up and no game window is found, the watcher
// looks for the game's process now and then; once it has run a while with
// no window, the player is told once for that run of the game. Pure: what
// the watcher saw and a time in, what to do out.
#include <chrono>
#include <optional>

#include "watch/watch_rules.hpp"

struct WindowlessTiming {
  // The game's process running this long with no window of it: a game
  // starting under Proton shows its window well within this.
  std::chrono::milliseconds notice_after{60'000};
  // How often the processes are looked at while no game window is found.
  std::chrono::milliseconds process_poll{5'000};
};

// The timing for telling after notice_after (shorter in the tests): the
// processes are looked at about four times within it, at most 5 s and at
// least 100 ms apart.
WindowlessTiming windowless_timing(std::chrono::milliseconds notice_after);

struct WindowlessGame {
  bool wayland_session = false;  // only there can the game have no X11 window
  WatchClock::time_point look_at;                      // the next look at the processes
  std::optional<WatchClock::time_point> running_since;  // the game's process seen running with no window since
  // Nothing (more) to say about this run of the game: the player was told,
  // or it showed a window. Until no game process is seen running.
  bool settled = false;
};

WindowlessGame new_windowless_game(bool wayland_session, WatchClock::time_point now);

// The window lookup found a game window (shown or minimised) or none. A
// game that showed a window is no Wayland game, whatever follows in its run.
void window_seen(WindowlessGame& game, bool window_present);

struct WindowlessStep {
  bool look = false;  // look for the game's process now (process_looked)
  bool tell = false;  // tell the player now (told_player)
  std::optional<WatchClock::time_point> wake;  // the next time a decision may change
};
WindowlessStep windowless_step(const WindowlessGame& game, const WindowlessTiming& timing,
                               bool window_present, WatchClock::time_point now);

// A look at the processes at now found the game's running or not.
void process_looked(WindowlessGame& game, const WindowlessTiming& timing, bool running,
                    WatchClock::time_point now);
void told_player(WindowlessGame& game);
