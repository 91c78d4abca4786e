#include "app/watcher.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/overlay_process.hpp"
#include "base/diagnostic.hpp"
#include "platform_linux/game_watch.hpp"
#include "platform_linux/single_instance.hpp"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Where no window manager lists its clients, not every change of the game's
// window shows on the root window: the watcher then also looks this often.
constexpr milliseconds slow_poll = 2s;
// A change on the root window comes in a burst of events (a window is
// created, framed, mapped, listed): one lookup after the burst.
constexpr milliseconds burst = 50ms;
// Until the game is found, a new window may still be naming itself: it is
// looked at again this often for a few seconds after a change.
constexpr milliseconds settle_poll = 1s;
constexpr milliseconds settle_span = 2500ms;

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

  const WatchTiming& timing = setup.timing;
  auto now = WatchClock::now();
  Watch watch = new_watch(setup.with_game, now);
  see_game(watch, {}, now);  // looked at below, with the settle rechecks
  std::optional<OverlayProcess> overlay;
  std::vector<std::string> args{"--overlay"};
  args.insert(args.end(), setup.overlay_args.begin(), setup.overlay_args.end());

  // Another overlay that kept ours from starting: readable once it has ended.
  Fd other{-1};
  auto settle_until = now + settle_span;
  auto look_at = now;
  bool waiting_said = false;
  for (;;) {
    now = WatchClock::now();
    if (display_open && now >= look_at) {
      const GameWatchSeen seen = look_for_game(display);
      see_game(watch, {.shown = seen.shown, .present = seen.present}, now);
      if (!seen.shown && now < settle_until) look_at = now + settle_poll;
      else look_at = seen.listed ? WatchClock::time_point::max() : now + slow_poll;
    }

    const WatchStep step = next_step(watch, timing, now);
    switch (step.action) {
      case WatchStep::start_overlay: {
        say("the game's window is there; starting the overlay");
        auto started = spawn_overlay(setup.program, args);
        if (!started) {
          // Most often the process limit: it passes, so the start is tried
          // again with the pauses of a crash.
          started_overlay(watch);
          const auto delay = overlay_ended(watch, timing, OverlayEnd::failed, now);
          say(fmt::format("{}; trying again in {} s", started.error(),
                          std::chrono::duration_cast<std::chrono::seconds>(delay.value_or(timing.first_restart)).count()));
          continue;
        }
        overlay = std::move(*started);
        started_overlay(watch);
        waiting_said = false;
        continue;
      }
      case WatchStep::stop_overlay:
        if (!watch.stop_requested) say("the game's window is gone; ending the overlay");
        ::kill(overlay->pid, SIGTERM);
        sent_stop(watch, now);
        continue;
      case WatchStep::kill_overlay:
        say("the overlay did not end when asked; killing it");
        ::kill(overlay->pid, SIGKILL);
        sent_kill(watch);
        continue;
      case WatchStep::exit:
        return step.status;
      case WatchStep::wait:
        break;
    }
    if (!overlay && !waiting_said && !watch.stop_requested && !watch.restart_at) {
      say(watch.left_alone ? "the overlay was closed; it comes back when the game starts again"
                           : "waiting for the game's window");
      waiting_said = true;
    }

    auto wake = std::min(step.wake.value_or(WatchClock::time_point::max()),
                         display_open ? look_at : WatchClock::time_point::max());
    int timeout = -1;
    if (wake != WatchClock::time_point::max()) {
      const auto left = std::chrono::ceil<milliseconds>(wake - now);
      timeout = static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 3'600'000));
    }
    pollfd fds[4] = {{.fd = signals.fd, .events = POLLIN, .revents = 0},
                     {.fd = display_open ? game_watch_fd(display) : -1, .events = POLLIN, .revents = 0},
                     {.fd = overlay ? overlay->pidfd : -1, .events = POLLIN, .revents = 0},
                     {.fd = other.fd, .events = POLLIN, .revents = 0}};
    if (::poll(fds, 4, timeout) < 0 && errno != EINTR) return 1;
    now = WatchClock::now();

    if (fds[0].revents != 0) {
      signalfd_siginfo info{};
      while (::read(signals.fd, &info, sizeof info) == sizeof info) watch.stop_requested = true;
    }
    if (fds[1].revents != 0) {
      const auto changed = take_watch_events(display);
      if (!changed) {
        say(fmt::format("{}; the watcher ends", changed.error()));
        display_open = false;
        watch.stop_requested = true;
      } else if (*changed) {
        look_at = std::min(look_at, now + burst);
        settle_until = now + settle_span;
      }
    }
    if (fds[3].revents != 0 && other.fd >= 0) {
      other = Fd{-1};
      other_overlay_ended(watch);
      say("the other overlay has ended");
    }
    if (fds[2].revents != 0 && overlay) {
      if (const auto end = reap_overlay(*overlay)) {
        overlay.reset();
        const OverlayEnd kind = classify_end(end->signalled, end->code);
        if (kind == OverlayEnd::config_error && !watch.stop_sent) {
          say("the overlay ended with a configuration error (status 2); the watcher ends");
          return 2;
        }
        const bool asked = watch.stop_sent.has_value() || watch.stop_requested;
        if (kind == OverlayEnd::another_runs && !asked) {
          other = watch_other_overlay();
          if (other.fd >= 0) {
            overlay_ended(watch, timing, kind, now);
            say("another overlay runs; the watcher starts its own once that one has ended");
            continue;
          }
          // It has ended already, or cannot be watched: try again after a pause.
          if (const auto delay = overlay_ended(watch, timing, OverlayEnd::failed, now)) {
            say(fmt::format("another overlay ran; starting the overlay again in {} s",
                            std::chrono::duration_cast<std::chrono::seconds>(*delay).count()));
          }
          continue;
        }
        if (const auto delay = overlay_ended(watch, timing, kind, now)) {
          say(fmt::format("the overlay ended with {}; starting it again in {} s", describe_end(*end),
                          std::chrono::duration_cast<std::chrono::seconds>(*delay).count()));
        } else if (kind == OverlayEnd::failed && !asked) {
          say(fmt::format("the overlay ended with {}", describe_end(*end)));
        }
      }
    }
  }
}
