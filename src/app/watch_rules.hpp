#pragma once
// The watcher's decisions as pure functions of what it has seen and a time:
// when to start the overlay over the game, when to end it, when to start it
// again after a crash, and when the watcher itself ends. The watcher's loop
// only feeds them what happened and carries out the step they return.
#include <chrono>
#include <optional>

using WatchClock = std::chrono::steady_clock;

// The status of an overlay started by the watcher that found another overlay
// running (a plain start ends with 0 then). The watcher tells its child so
// through this variable in the child's environment.
inline constexpr int another_overlay_status = 3;
inline constexpr const char* watcher_child_variable = "OVERLAY_UNDER_WATCHER";

struct WatchTiming {
  std::chrono::milliseconds gone_grace{5000};     // the game absent this long ends the overlay
  std::chrono::milliseconds give_up{300'000};     // --with-game: no game window this long
  std::chrono::milliseconds stop_grace{10'000};   // asked to end; then it is killed
  std::chrono::milliseconds first_restart{1000};  // after a crash; doubles on repeated ones
  std::chrono::milliseconds max_restart{60'000};
  std::chrono::milliseconds calm{300'000};        // without a crash this long, back to the first pause
};

// The pauses before starting a crashed overlay again.
struct RestartBackoff {
  std::chrono::milliseconds next{0};  // 0: no crash yet
  std::optional<WatchClock::time_point> last_failure;
};
// The pause before the next start after a failure at now.
std::chrono::milliseconds next_restart_delay(RestartBackoff& backoff, const WatchTiming& timing,
                                             WatchClock::time_point now);

// What a lookup found: a viewable game window (shown), or one that exists
// but is minimised (present, not shown).
struct GameSeen {
  bool shown = false;
  bool present = false;
};

struct Watch {
  bool with_game = false;
  WatchClock::time_point started;
  GameSeen game;
  std::optional<WatchClock::time_point> gone_since;  // since when no game window exists
  bool game_appeared = false;     // a game window has been shown since the start
  bool overlay_running = false;
  std::optional<WatchClock::time_point> stop_sent;   // the overlay was asked to end
  bool kill_sent = false;
  bool stop_requested = false;    // the watcher was asked to end
  bool left_alone = false;        // the overlay ended by itself: not again until the game goes
  bool other_overlay = false;     // another overlay runs: ours starts once it has ended
  std::optional<WatchClock::time_point> restart_at;  // a crashed overlay starts again then
  RestartBackoff backoff;
};

Watch new_watch(bool with_game, WatchClock::time_point now);

void see_game(Watch& watch, GameSeen seen, WatchClock::time_point now);

// How an overlay ended: status 0, a configuration error (status 2), another
// overlay running (another_overlay_status), or anything else (a signal or
// another status).
enum class OverlayEnd { normal, config_error, another_runs, failed };
OverlayEnd classify_end(bool signalled, int code);

// Takes an overlay's end into the state. A failure while the game is still
// there schedules a restart; the pause is returned so the watcher can say it.
std::optional<std::chrono::milliseconds> overlay_ended(Watch& watch, const WatchTiming& timing,
                                                       OverlayEnd end, WatchClock::time_point now);

struct WatchStep {
  enum Action { wait, start_overlay, stop_overlay, kill_overlay, exit } action = wait;
  int status = 0;  // with exit
  std::optional<WatchClock::time_point> wake;  // the next time a decision may change
};
// What to do now. Carrying out start_overlay, stop_overlay or kill_overlay is
// recorded with started_overlay, sent_stop and sent_kill.
WatchStep next_step(const Watch& watch, const WatchTiming& timing, WatchClock::time_point now);

void started_overlay(Watch& watch);
// The other overlay that kept ours from starting has ended.
void other_overlay_ended(Watch& watch);
void sent_stop(Watch& watch, WatchClock::time_point now);
void sent_kill(Watch& watch);
