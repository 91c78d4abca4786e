#pragma once
// The watcher's decisions as pure functions of what it has seen and a time:
// when to look for the game's window, when to start the overlay over the
// game, when to end it, when to start it again after a crash, and when the
// watcher itself ends, with which status. The watcher's loop only feeds them
// what happened and carries out the step they return.
#include <chrono>
#include <optional>

using WatchClock = std::chrono::steady_clock;

// The status of a start whose options or environment are wrong: the
// overlay's, and the watcher's own when its overlay ended so (starting it
// again would fail the same way).
inline constexpr int config_error_status = 2;
// The status of an overlay started by the watcher that found another overlay
// running (a plain start ends with 0 then). The watcher tells its child so
// through this variable in the child's environment.
inline constexpr int another_overlay_status = 3;
inline constexpr const char* watcher_child_variable = "OVERLAY_UNDER_WATCHER";

// How often the watcher looks for the game's window.
struct LookupPace {
  // Where no window manager lists its clients, not every change of the game's
  // window shows on the root window: the watcher then also looks this often.
  std::chrono::milliseconds slow_poll{2000};
  // A change on the root window comes in a burst of events (a window is
  // created, framed, mapped, listed): one lookup after the burst.
  std::chrono::milliseconds burst{50};
  // Until the game is found, a new window may still be naming itself: it is
  // looked at again this often for settle_span after a change.
  std::chrono::milliseconds settle_poll{1000};
  std::chrono::milliseconds settle_span{2500};
};

// When the watcher looks for the game next.
struct Lookups {
  WatchClock::time_point look_at;       // time_point::max(): only after a change on the root window
  WatchClock::time_point settle_until;  // a game not found is looked for again until then
};
// The start counts as a change: a look at once, then the settle rechecks.
Lookups first_lookup(const LookupPace& pace, WatchClock::time_point now);
// A lookup at now found the game shown or not, on a display whose window
// manager lists its clients (listed) or not.
void looked(Lookups& lookups, const LookupPace& pace, bool shown, bool listed, WatchClock::time_point now);
// The root window said its windows changed.
void root_changed(Lookups& lookups, const LookupPace& pace, WatchClock::time_point now);

struct WatchTiming {
  std::chrono::milliseconds gone_grace{5000};     // the game absent this long ends the overlay
  std::chrono::milliseconds give_up{300'000};     // --with-game: no game window this long
  std::chrono::milliseconds stop_grace{10'000};   // asked to end; then it is killed
  std::chrono::milliseconds first_restart{1000};  // after a crash; doubles on repeated ones
  std::chrono::milliseconds max_restart{60'000};
  std::chrono::milliseconds calm{300'000};        // without a crash this long, back to the first pause
  LookupPace lookup;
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

// How an overlay ended: status 0, a configuration error (config_error_status), another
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
