#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/gui_loop.hpp"
#include "app/launch.hpp"
#include "app/wayland_shell.hpp"
#include "base/diagnostic.hpp"
#include "base/environment.hpp"
#include "platform_linux/probe.hpp"
#include "platform_linux/single_instance.hpp"
#include "service/poller.hpp"
#include "service/update_check.hpp"

namespace {

void fail_spawn(const std::string& what) {
  print_diagnostic(fmt::format("failed to spawn thread: {}\n", what));
  // A thread may already run: end the process as main does, without the
  // destructors it may still depend on.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int run_program(const std::vector<std::string>& args) {
  if (wants_probe(args)) {
    print_probe();
    return 0;
  }
  const std::optional<SingleInstanceGuard> guard = acquire_single_instance();
  if (!guard) return 0;

  const LaunchOutcome outcome = parse_launch(args, env_text, own_executable_name());
  if (std::holds_alternative<ShowUsage>(outcome)) {
    fmt::print("{}", usage_text);
    return 0;
  }
  if (const auto* error = std::get_if<ConfigError>(&outcome)) {
    print_diagnostic(fmt::format("configuration error: {}\n", error->message));
    return 2;
  }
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

  const SharedHandle shared = make_shared_state();
  if (auto started = spawn_poller(shared, config.mock); !started) fail_spawn(started.error());
  if (!config.mock) {
    if (auto started = spawn_update_check(); !started) fail_spawn(started.error());
  }

  WindowOptions options = window_options(config.title, config.overlay);
  const GuiRun run{.options = options, .auto_close = config.auto_close, .shared = shared};
  const Shell shell =
      choose_shell(config.overlay, x11_available, env_text("WAYLAND_DISPLAY").has_value());
  const auto result = shell == Shell::wayland ? run_wayland_gui(run) : run_gui(run);

  release_single_instance(*guard);
  if (!result) {
    if (result.error().toolkit) print_diagnostic(fmt::format("Error: {}\n", result.error().message));
    else print_diagnostic(fmt::format("{}\n", result.error().message));
    return 1;
  }
  return 0;
}
