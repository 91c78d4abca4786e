#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <stdlib.h>

#include <fmt/format.h>

#include "app/autostart.hpp"
#include "app/gui_loop.hpp"
#include "app/command_line.hpp"
#include "app/launch.hpp"
#include "app/stop_signals.hpp"
#include "app/wayland_shell.hpp"
#include "base/diagnostic.hpp"
#include "base/environment.hpp"
#include "base/runtime_dir.hpp"
#include "platform_linux/command_socket.hpp"
#include "platform_linux/gamescope.hpp"
#include "platform_linux/probe.hpp"
#include "platform_linux/single_instance.hpp"
#include "platform_linux/text_rules.hpp"
#include "platform_linux/watcher_lock.hpp"
#include "service/poller.hpp"
#include "service/update_check.hpp"
#include "watch/watcher.hpp"
#include "watch/windowless_game.hpp"

namespace {

void fail_spawn(const std::string& what, SingleInstanceGuard& guard) {
  print_diagnostic(fmt::format("failed to spawn thread: {}\n", what));
  release_single_instance(guard);
  // A thread may already run: end the process as main does, without the
  // destructors it may still depend on.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// The usage text or a configuration error, printed: the status to end with.
std::optional<int> usage_or_config_error(const LaunchOutcome& outcome) {
  if (std::holds_alternative<ShowUsage>(outcome)) {
    fmt::print("{}", usage_text);
    return 0;
  }
  if (const auto* error = std::get_if<ConfigError>(&outcome)) {
    print_diagnostic(fmt::format("configuration error: {}\n", error->message));
    return config_error_status;
  }
  return std::nullopt;
}

int run_autostart(bool on) {
  const std::optional<std::string> program = own_executable_path();
  if (!program) {
    print_diagnostic("Error: cannot find the program's own file\n");
    return 1;
  }
  const auto done = change_autostart(on, *program);
  if (!done) {
    print_diagnostic(fmt::format("Error: {}\n", done.error()));
    return 1;
  }
  fmt::print("{}\n", *done);
  return 0;
}

// Says why XDG_RUNTIME_DIR is not used, when it is set and passed over.
void note_runtime_folder() {
  const auto reason = runtime_dir_passed_over();
  if (!reason) return;
  const auto folder = runtime_folder();
  print_diagnostic(fmt::format("[overlay] XDG_RUNTIME_DIR ({}) {}; the pid files and the command socket are kept "
                               "in {} instead\n",
                               env_text("XDG_RUNTIME_DIR").value_or(""), *reason,
                               folder ? folder->string() : std::string("no folder")));
}

// outcome: the overlay's options, checked now, not at the first game.
int run_watch(const CommandLine& line, const LaunchOutcome& outcome) {
  if (const auto status = usage_or_config_error(outcome)) return *status;
  // How long the game's process runs with no window before the watcher
  // says that it is a native Wayland window: a minute, shorter in the tests.
  WindowlessTiming windowless;
  if (const auto millis = env_text("OVERLAY_WINDOWLESS_NOTICE_MS")) {
    const auto parsed = parse_millis(*millis);
    if (!parsed || *parsed == 0 || *parsed > 86'400'000) {
      print_diagnostic("configuration error: OVERLAY_WINDOWLESS_NOTICE_MS must be a whole number of "
                       "milliseconds from 1 to 86400000\n");
      return config_error_status;
    }
    windowless = windowless_timing(std::chrono::milliseconds(*parsed));
  }
  const std::optional<std::string> program = own_executable_path();
  if (!program) {
    print_diagnostic("Error: cannot find the program's own file\n");
    return 1;
  }
  block_watcher_signals();
  note_runtime_folder();
  const auto lock = acquire_watcher_lock();
  if (!lock) {
    if (const auto* runs = std::get_if<WatcherRuns>(&lock.error())) {
      print_diagnostic(fmt::format(
          "[watch] the overlay's watcher already runs{}; it shows the overlay with the game\n",
          runs->pid ? fmt::format(" (pid {})", *runs->pid) : std::string()));
      return 0;
    }
    print_diagnostic(fmt::format("Error: {}\n", std::get<WatcherLockFailed>(lock.error()).message));
    return 1;
  }
  // An empty pattern is found in every window: the watcher would start the
  // overlay over the first one there is. It and its overlays look for the
  // game by the default name instead (no thread runs yet).
  if (env_text("OVERLAY_GAME_MATCH") == "") {
    print_diagnostic(fmt::format(
        "[watch] OVERLAY_GAME_MATCH is empty, which matches every window; looking for \"{}\" instead\n",
        default_game_pattern));
    ::unsetenv("OVERLAY_GAME_MATCH");
  }
  return run_watcher({.with_game = line.with_game,
                      .program = *program,
                      .overlay_args = line.overlay_args,
                      .timing = WatchTiming{},
                      .windowless = windowless});
}

// A command to the running overlay: 0 once it took it, 1 with one line otherwise.
int run_remote(OverlayCommand command) {
  using namespace std::chrono_literals;
  note_runtime_folder();
  const auto path = command_socket_path();
  if (!path) {
    print_diagnostic(fmt::format("[overlay] no overlay is running: {}\n", path.error()));
    return 1;
  }
  const auto sent = send_overlay_command(*path, command, 3s);
  if (sent) return 0;
  if (sent.error().no_overlay && watcher_running()) {
    print_diagnostic("[overlay] no overlay is running: the watcher is waiting for the game, and the "
                     "overlay starts with it\n");
  } else {
    print_diagnostic(fmt::format("[overlay] {}\n", sent.error().message));
  }
  return 1;
}

// The command line's channel to this overlay, ended (its socket removed)
// before the pid file goes. A channel that cannot open leaves the overlay
// running without it.
struct CommandChannel {
  CommandServer* server = nullptr;
  CommandChannel() {
    const auto path = command_socket_path();
    auto started = path ? start_command_server(*path) : std::unexpected(path.error());
    if (started) server = *started;
    else print_diagnostic(fmt::format("[overlay] commands from the command line are off: {}\n", started.error()));
  }
  ~CommandChannel() { stop_command_server(server); }
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;
};

}  // namespace

int run_program(const std::vector<std::string>& args) {
  const CommandLine line = read_command_line(args);
  if (line.probe) {
    print_probe();
    return 0;
  }
  // The login entry and the commands read nothing of the environment.
  if (!line.ended_early()) {
    if (line.autostart) return run_autostart(*line.autostart);
    if (line.command) return run_remote(*line.command);
  }
  const LaunchOutcome outcome = launch_config(line, env_text, own_executable_name());
  if (line.watch) return run_watch(line, outcome);

  // Before the pid file is written, so no signal finds it without the
  // shut-down that removes it; and before any other thread starts.
  install_stop_signals();
  // Set by the watcher for the overlays it starts, and passed on to no child.
  const bool under_watcher = env_text(watcher_child_variable) == "1";
  ::unsetenv(watcher_child_variable);
  note_runtime_folder();
  // A configuration error is said whether or not another overlay runs; the
  // usage text only by a start that took the lock (the guard's end removes
  // the pid file again).
  if (std::holds_alternative<ConfigError>(outcome)) return *usage_or_config_error(outcome);
  auto guard = acquire_single_instance();
  if (!guard) {
    // The watcher tells another overlay running apart from the player
    // closing its own (status 0), and takes over when that one ends.
    return guard.error().another_runs && under_watcher ? another_overlay_status : 0;
  }
  if (const auto status = usage_or_config_error(outcome)) return *status;
  LaunchConfig config = std::get<LaunchConfig>(outcome);

  bool x11_available = env_text("DISPLAY").has_value();
  if (config.overlay) {
    const auto session = probe();
    if (!session) {
      print_diagnostic(fmt::format(
          "[overlay] no X11 display ({}). The overlay cannot follow the game on a "
          "Wayland-only session: a Wayland client may not read another window's geometry, "
          "see which window has focus, or place itself above another application.\n",
          session.error()));
      print_diagnostic(
          "[overlay] Starting as an ordinary window instead. For the in-game overlay, log "
          "in with an X11 (\"Xorg\") session.\n");
      config.overlay = false;  // the title chosen above stays
      x11_available = false;
    } else if (*session == SessionKind::XWayland) {
      print_diagnostic(
          "[overlay] running through XWayland. The Isle runs on XWayland under Proton, so "
          "the overlay can follow it; it cannot sit above native Wayland windows.\n");
    }
  }

  // The toolkit opens DISPLAY when it starts and can be told no other
  // display, so under gamescope DISPLAY becomes its server 0 now, before any
  // thread starts; the game's display is handed on by name.
  OverlayDisplays displays;
  if (config.overlay && x11_available) {
    std::vector<std::string> lines;
    displays = overlay_displays(lines, stop_signalled);
    for (const std::string& line : lines) print_diagnostic(line);
    if (displays.stopped) {
      release_single_instance(*guard);
      return 0;
    }
    if (displays.overlay != displays.game) setenv("DISPLAY", displays.overlay.c_str(), 1);
  }

  const SharedHandle shared = make_shared_state();
  if (auto started = spawn_poller(shared, config.mock); !started) fail_spawn(started.error(), *guard);
  if (!config.mock) {
    if (auto started = spawn_update_check(); !started) fail_spawn(started.error(), *guard);
  }

  // On the heap: g++ 12 takes the server of a channel held in a
  // std::optional for possibly uninitialised (maybe-uninitialized).
  auto channel = std::make_unique<CommandChannel>();
  WindowOptions options = window_options(config.title, config.overlay);
  const GuiRun run{.options = options,
                   .auto_close = config.auto_close,
                   .shared = shared,
                   .commands = channel->server,
                   .displays = displays};
  const Shell shell =
      choose_shell(config.overlay, x11_available, env_text("WAYLAND_DISPLAY").has_value());
  const auto result = shell == Shell::wayland ? run_wayland_gui(run) : run_gui(run);

  channel.reset();  // the socket goes before the pid file
  release_single_instance(*guard);
  if (!result) {
    if (result.error().toolkit) print_diagnostic(fmt::format("Error: {}\n", result.error().message));
    else print_diagnostic(fmt::format("{}\n", result.error().message));
    return 1;
  }
  return 0;
}
