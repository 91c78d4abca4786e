/*
 * Decides what the watcher does next from a Watch, a Lookups and a time passed in; nothing here
 * reads a clock or touches a process. Lookup results enter through see_game and a child's end
 * through overlay_ended, while next_step only reads the state and names one action. The caller
 * must record each action it carries out before asking again, otherwise next_step returns the same
 * one. A separate trio, first_lookup, looked and root_changed, schedules when to search for the
 * window.
 */
#include "watch/watch_rules.hpp"

#include <algorithm>

using std::chrono::milliseconds;

// With the default timing, crashes in quick succession give 1, 2, 4, 8, 16, 32 and then 60 s:
// after 32 s the doubled 64 s is capped at 60 s.
milliseconds next_restart_delay(RestartBackoff& backoff, const WatchTiming& timing,
                                WatchClock::time_point now) {
  const bool calm = !backoff.last_failure || now - *backoff.last_failure >= timing.calm;
  const milliseconds delay = calm || backoff.next.count() == 0 ? timing.first_restart : backoff.next;
  backoff.next = std::min(delay * 2, timing.max_restart);
  backoff.last_failure = now;
  return delay;
}

Lookups first_lookup(const LookupPace& pace, WatchClock::time_point now) {
  return {.look_at = now, .settle_until = now + pace.settle_span};
}

// With the default pace and a root change at 0 s, a game that stays hidden is looked for at about
// 0.05, 1.05, 2.05 and 3.05 s; the last is past the 2.5 s settle span, so slow polling or waiting
// for a change follows.
void looked(Lookups& lookups, const LookupPace& pace, bool shown, bool listed, WatchClock::time_point now) {
  if (!shown && now < lookups.settle_until) lookups.look_at = now + pace.settle_poll;
  else lookups.look_at = listed ? WatchClock::time_point::max() : now + pace.slow_poll;
}

void root_changed(Lookups& lookups, const LookupPace& pace, WatchClock::time_point now) {
  // Taking the earlier time keeps a steady stream of events from pushing the lookup back forever.
  lookups.look_at = std::min(lookups.look_at, now + pace.burst);
  lookups.settle_until = now + pace.settle_span;
}

Watch new_watch(bool with_game, WatchClock::time_point now) {
  Watch watch;
  watch.with_game = with_game;
  watch.started = now;
  watch.gone_since = now;
  return watch;
}

void see_game(Watch& watch, GameSeen seen, WatchClock::time_point now) {
  seen.present = seen.present || seen.shown;
  watch.game = seen;
  if (seen.shown) watch.game_appeared = true;
  if (seen.present) {
    watch.gone_since.reset();
  } else {
    if (!watch.gone_since) watch.gone_since = now;
    // The next game session starts afresh.
    watch.left_alone = false;
    // The backoff itself is kept, so a crash soon after the game returns still gets the longer
    // pause.
    watch.restart_at.reset();
  }
}

OverlayEnd classify_end(bool signalled, int code) {
  if (signalled) return OverlayEnd::failed;
  if (code == 0) return OverlayEnd::normal;
  if (code == config_error_status) return OverlayEnd::config_error;
  if (code == another_overlay_status) return OverlayEnd::another_runs;
  return OverlayEnd::failed;
}

std::optional<milliseconds> overlay_ended(Watch& watch, const WatchTiming& timing, OverlayEnd end,
                                          WatchClock::time_point now) {
  // Read before the reset below; an end that was asked for never schedules a restart, even if it
  // looks like a crash.
  const bool asked = watch.stop_sent.has_value();
  watch.overlay_running = false;
  watch.stop_sent.reset();
  watch.kill_sent = false;
  if (asked || watch.stop_requested) return std::nullopt;
  if (end == OverlayEnd::another_runs) {
    // Not the player's choice: ours takes over when that one ends.
    watch.other_overlay = true;
    return std::nullopt;
  }
  if (end == OverlayEnd::normal) {
    // Closed by the player ("Quit overlay") or by its time limit: it stays
    // closed for this game session.
    watch.left_alone = true;
    return std::nullopt;
  }
  if (end == OverlayEnd::config_error || !watch.game.present) return std::nullopt;
  const milliseconds delay = next_restart_delay(watch.backoff, timing, now);
  watch.restart_at = now + delay;
  return delay;
}

namespace {

WatchStep act(WatchStep::Action action) { return {.action = action, .status = 0, .wake = std::nullopt}; }
WatchStep wait_until(std::optional<WatchClock::time_point> wake) {
  return {.action = WatchStep::wait, .status = 0, .wake = wake};
}
WatchStep exit_with(int status) { return {.action = WatchStep::exit, .status = status, .wake = std::nullopt}; }

}  // namespace

WatchStep next_step(const Watch& watch, const WatchTiming& timing, WatchClock::time_point now) {
  using enum WatchStep::Action;
  if (watch.overlay_running) {
    if (watch.stop_sent) {
      const auto kill_at = *watch.stop_sent + timing.stop_grace;
      if (now >= kill_at && !watch.kill_sent) return act(kill_overlay);
      // After the kill no deadline is left; only the process's end moves things on.
      return wait_until(watch.kill_sent ? std::nullopt : std::optional(kill_at));
    }
    if (watch.stop_requested) return act(stop_overlay);
    if (watch.gone_since) {
      const auto end_at = *watch.gone_since + timing.gone_grace;
      if (now >= end_at) return act(stop_overlay);
      return wait_until(end_at);
    }
    return wait_until(std::nullopt);
  }
  if (watch.stop_requested) return exit_with(0);
  if (watch.with_game) {
    if (watch.left_alone) return exit_with(0);
    // A game that has not appeared yet falls under the give_up limit below instead.
    if (watch.game_appeared && watch.gone_since) {
      const auto end_at = *watch.gone_since + timing.gone_grace;
      if (now >= end_at) return exit_with(0);
      return wait_until(end_at);
    }
  }
  std::optional<WatchClock::time_point> wake;
  if (watch.with_game && !watch.game_appeared) {
    const auto give_up_at = watch.started + timing.give_up;
    if (now >= give_up_at) return exit_with(0);
    wake = give_up_at;
  }
  // A minimised game does not start an overlay, though it keeps a running one alive because
  // gone_since stays empty.
  if (!watch.game.shown || watch.left_alone || watch.other_overlay) return wait_until(wake);
  if (watch.restart_at && now < *watch.restart_at) return wait_until(watch.restart_at);
  return act(start_overlay);
}

void started_overlay(Watch& watch) {
  watch.overlay_running = true;
  watch.restart_at.reset();
}

void other_overlay_ended(Watch& watch) { watch.other_overlay = false; }

void sent_stop(Watch& watch, WatchClock::time_point now) { watch.stop_sent = now; }

void sent_kill(Watch& watch) { watch.kill_sent = true; }
