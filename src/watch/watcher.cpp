#include "watch/watcher.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/diagnostic.hpp"
#include "base/environment.hpp"
#include "platform_linux/desktop_notification.hpp"
#include "platform_linux/game_process.hpp"
#include "platform_linux/game_watch.hpp"
#include "platform_linux/single_instance.hpp"
#include "watch/overlay_process.hpp"
#include "watch/windowless_game.hpp"

namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

void say(std::string_view line) {
  print_diagnostic(fmt::format("[watch] {}\n", line));
}

struct Fd {
  int fd = -1;
  explicit Fd(int descriptor) : fd(descriptor) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A descriptor that becomes readable when the overlay holding the pid file
// ends; none (-1) when none runs or it cannot be watched.
Fd watch_other_overlay() {
  const std::optional<int> pid = running_overlay_pid();
  if (!pid) return Fd{-1};
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
  return Fd{static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0))};
}

// The watcher waits for the notification service this long at most: it has
// nothing else to do then, and a bus or a service that does not answer
// must not keep it from the game's window for long.
constexpr milliseconds notify_limit = 2s;

// The game runs as a native Wayland window, which the overlay cannot follow:
// said on standard error, and as a desktop notification for a watcher
// started at login, which has no terminal. Where no notification service
// runs, nothing is shown.
void tell_windowless_game() {
  say("the game runs with no X11 window: it is a native Wayland window (Proton's Wayland driver), which "
      "the overlay cannot follow. Start the game under XWayland: remove PROTON_ENABLE_WAYLAND=1 from its "
      "launch options in Steam, or set PROTON_ENABLE_WAYLAND=0");
  const auto address = session_bus_address();
  if (!address) return;
  (void)notify_desktop(*address, "The overlay cannot follow the game",
                       "The game runs as a native Wayland window (Proton's Wayland driver). To play with the "
                       "overlay, start it under XWayland: remove PROTON_ENABLE_WAYLAND=1 from the game's launch "
                       "options in Steam, or set PROTON_ENABLE_WAYLAND=0.",
                       notify_limit);
}

// What the loop keeps besides the rules' state.
struct Watcher {
  const WatcherSetup& setup;
  std::vector<std::string> args;  // every overlay's: "--overlay" and the setup's
  Watch watch;
  Lookups lookups;
  WindowlessGame windowless;
  std::optional<OverlayProcess> overlay;
  Fd other{-1};  // another overlay that kept ours from starting: readable once it has ended
  bool waiting_said = false;
};

std::int64_t whole_seconds(milliseconds span) {
  return std::chrono::duration_cast<std::chrono::seconds>(span).count();
}

// Carries out start_overlay, stop_overlay or kill_overlay and records it.
void carry_out(Watcher& w, WatchStep::Action action, WatchClock::time_point now) {
  const WatchTiming& timing = w.setup.timing;
  switch (action) {
    case WatchStep::start_overlay: {
      say("the game's window is there; starting the overlay");
      auto started = spawn_overlay(w.setup.program, w.args);
      started_overlay(w.watch);
      if (!started) {
        // Most often the process limit: it passes, so the start is tried
        // again with the pauses of a crash.
        const auto delay = overlay_ended(w.watch, timing, OverlayEnd::failed, now);
        say(fmt::format("{}; trying again in {} s", started.error(),
                        whole_seconds(delay.value_or(timing.first_restart))));
        return;
      }
      w.overlay = std::move(*started);
      w.waiting_said = false;
      return;
    }
    case WatchStep::stop_overlay:
      if (!w.watch.stop_requested) say("the game's window is gone; ending the overlay");
      ::kill(w.overlay->pid, SIGTERM);
      sent_stop(w.watch, now);
      return;
    case WatchStep::kill_overlay:
      say("the overlay did not end when asked; killing it");
      ::kill(w.overlay->pid, SIGKILL);
      sent_kill(w.watch);
      return;
    case WatchStep::wait:
    case WatchStep::exit:
      return;
  }
}

// Takes the overlay's end once its descriptor said so: the status the
// watcher ends with when that end ends it too.
std::optional<int> take_overlay_end(Watcher& w, WatchClock::time_point now) {
  const auto end = reap_overlay(*w.overlay);
  if (!end) return std::nullopt;
  w.overlay.reset();
  const WatchTiming& timing = w.setup.timing;
  const OverlayEnd kind = classify_end(end->signalled, end->code);
  if (kind == OverlayEnd::config_error && !w.watch.stop_sent) {
    say(fmt::format("the overlay ended with a configuration error (status {}); the watcher ends",
                    config_error_status));
    return config_error_status;
  }
  const bool asked = w.watch.stop_sent.has_value() || w.watch.stop_requested;
  if (kind == OverlayEnd::another_runs && !asked) {
    w.other = watch_other_overlay();
    if (w.other.fd >= 0) {
      overlay_ended(w.watch, timing, kind, now);
      say("another overlay runs; the watcher starts its own once that one has ended");
      return std::nullopt;
    }
    // It has ended already, or cannot be watched: try again after a pause.
    if (const auto delay = overlay_ended(w.watch, timing, OverlayEnd::failed, now)) {
      say(fmt::format("another overlay ran; starting the overlay again in {} s", whole_seconds(*delay)));
    }
    return std::nullopt;
  }
  if (const auto delay = overlay_ended(w.watch, timing, kind, now)) {
    say(fmt::format("the overlay ended with {}; starting it again in {} s", describe_end(*end),
                    whole_seconds(*delay)));
  } else if (kind == OverlayEnd::failed && !asked) {
    say(fmt::format("the overlay ended with {}", describe_end(*end)));
  }
  return std::nullopt;
}

// poll's timeout until wake: -1 for never, at most an hour.
int poll_timeout(WatchClock::time_point wake, WatchClock::time_point now) {
  if (wake == WatchClock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<milliseconds>(wake - now);
  return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 3'600'000));
}

}  // namespace

sigset_t block_watcher_signals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  return stops;
}

int run_watcher(const WatcherSetup& setup) {
  const sigset_t stops = block_watcher_signals();
  const Fd signals{::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK)};
  if (signals.fd < 0) {
    print_diagnostic("Error: cannot receive signals\n");
    return 1;
  }

  auto opened = open_game_watch();
  if (!opened) {
    print_diagnostic(fmt::format("Error: no X11 display ({})\n", opened.error()));
    return 1;
  }
  GameWatch& display = *opened;
  bool display_open = true;

  const LookupPace& pace = setup.timing.lookup;
  auto now = WatchClock::now();
  Watcher w{.setup = setup,
            .args = {"--overlay"},
            .watch = new_watch(setup.with_game, now),
            .lookups = first_lookup(pace, now),
            // The game's window can be missing for good only where Wayland clients run.
            .windowless = new_windowless_game(env_text("WAYLAND_DISPLAY").has_value(), now),
            .overlay = std::nullopt};
  w.args.insert(w.args.end(), setup.overlay_args.begin(), setup.overlay_args.end());
  see_game(w.watch, {}, now);  // looked at below, with the settle rechecks
  for (;;) {
    now = WatchClock::now();
    if (display_open && now >= w.lookups.look_at) {
      const GameWatchSeen seen = look_for_game(display);
      see_game(w.watch, {.shown = seen.shown, .present = seen.present}, now);
      looked(w.lookups, pace, seen.shown, seen.listed, now);
      window_seen(w.windowless, seen.present);
    }
    const WindowlessStep windowless =
        w.watch.stop_requested ? WindowlessStep{}
                               : windowless_step(w.windowless, setup.windowless, w.watch.game.present, now);
    if (windowless.look) {
      process_looked(w.windowless, setup.windowless, game_process_runs(), now);
      continue;
    }
    if (windowless.tell) {
      tell_windowless_game();
      told_player(w.windowless);
      continue;
    }

    const WatchStep step = next_step(w.watch, setup.timing, now);
    if (step.action == WatchStep::exit) return step.status;
    if (step.action != WatchStep::wait) {
      carry_out(w, step.action, now);
      continue;
    }
    if (!w.overlay && !w.waiting_said && !w.watch.stop_requested && !w.watch.restart_at) {
      say(w.watch.left_alone ? "the overlay was closed; it comes back when the game starts again"
                             : "waiting for the game's window");
      w.waiting_said = true;
    }

    const auto never = WatchClock::time_point::max();
    const auto wake = std::min({step.wake.value_or(never), display_open ? w.lookups.look_at : never,
                                windowless.wake.value_or(never)});
    pollfd fds[4] = {{.fd = signals.fd, .events = POLLIN, .revents = 0},
                     {.fd = display_open ? game_watch_fd(display) : -1, .events = POLLIN, .revents = 0},
                     {.fd = w.overlay ? w.overlay->pidfd : -1, .events = POLLIN, .revents = 0},
                     {.fd = w.other.fd, .events = POLLIN, .revents = 0}};
    if (::poll(fds, 4, poll_timeout(wake, now)) < 0 && errno != EINTR) return 1;
    now = WatchClock::now();

    if (fds[0].revents != 0) {
      signalfd_siginfo info{};
      while (::read(signals.fd, &info, sizeof info) == sizeof info) w.watch.stop_requested = true;
    }
    if (fds[1].revents != 0) {
      const auto changed = take_watch_events(display);
      if (!changed) {
        say(fmt::format("{}; the watcher ends", changed.error()));
        display_open = false;
        w.watch.stop_requested = true;
      } else if (*changed) {
        root_changed(w.lookups, pace, now);
      }
    }
    if (fds[3].revents != 0 && w.other.fd >= 0) {
      w.other = Fd{-1};
      other_overlay_ended(w.watch);
      say("the other overlay has ended");
    }
    if (fds[2].revents != 0 && w.overlay) {
      if (const auto status = take_overlay_end(w, now)) return *status;
    }
  }
}
