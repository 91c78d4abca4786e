#include "app/watcher.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "app/overlay_process.hpp"
#include "platform_linux/game_watch.hpp"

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
  fmt::print(stderr, "[watch] {}\n", line);
  std::fflush(stderr);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int run_watcher(const WatcherSetup& setup) {
  // SIGTERM and SIGINT arrive through a descriptor beside the display's; the
  // overlays start with them unblocked again.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  const Fd signals{::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK)};
  if (signals.fd < 0) {
    fmt::print(stderr, "Error: cannot receive signals\n");
    return 1;
  }

  auto opened = open_game_watch();
  if (!opened) {
    fmt::print(stderr, "Error: no X11 display ({})\n", opened.error());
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
          say(started.error());
          return 1;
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
    pollfd fds[3] = {{.fd = signals.fd, .events = POLLIN, .revents = 0},
                     {.fd = display_open ? game_watch_fd(display) : -1, .events = POLLIN, .revents = 0},
                     {.fd = overlay ? overlay->pidfd : -1, .events = POLLIN, .revents = 0}};
    if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return 1;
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
    if (fds[2].revents != 0 && overlay) {
      if (const auto end = reap_overlay(*overlay)) {
        overlay.reset();
        const OverlayEnd kind = classify_end(end->signalled, end->code);
        if (kind == OverlayEnd::config_error && !watch.stop_sent) {
          say("the overlay ended with a configuration error (status 2); the watcher ends");
          return 2;
        }
        const bool asked = watch.stop_sent.has_value() || watch.stop_requested;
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
