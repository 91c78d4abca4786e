#include "watch/windowless_game.hpp"

#include <algorithm>

WindowlessTiming windowless_timing(std::chrono::milliseconds notice_after) {
  using namespace std::chrono_literals;
  return {.notice_after = notice_after,
          .process_poll = std::clamp<std::chrono::milliseconds>(notice_after / 4, 100ms, 5000ms)};
}

WindowlessGame new_windowless_game(bool wayland_session, WatchClock::time_point now) {
  return {.wayland_session = wayland_session, .look_at = now, .running_since = std::nullopt, .settled = false};
}

void window_seen(WindowlessGame& game, bool window_present) {
  if (!window_present) return;
  game.running_since.reset();
  game.settled = true;
}

WindowlessStep windowless_step(const WindowlessGame& game, const WindowlessTiming& timing,
                               bool window_present, WatchClock::time_point now) {
  // With a window, or outside a Wayland session, the game is followed as usual.
  if (!game.wayland_session || window_present) return {};
  WindowlessStep step;
  if (game.running_since && !game.settled) {
    const auto tell_at = *game.running_since + timing.notice_after;
    if (now >= tell_at) step.tell = true;
    else step.wake = tell_at;
  }
  // Told or not, the processes are watched on: the run ends when none is left.
  if (now >= game.look_at) step.look = true;
  else step.wake = std::min(step.wake.value_or(game.look_at), game.look_at);
  return step;
}

void process_looked(WindowlessGame& game, const WindowlessTiming& timing, bool running,
                    WatchClock::time_point now) {
  game.look_at = now + timing.process_poll;
  if (!running) {
    // The run has ended: the next one is told again.
    game.running_since.reset();
    game.settled = false;
  } else if (!game.running_since && !game.settled) {
    game.running_since = now;
  }
}

void told_player(WindowlessGame& game) { game.settled = true; }
