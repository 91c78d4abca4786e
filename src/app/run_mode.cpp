#include "app/run_mode.hpp"

#include <optional>

#include <fmt/format.h>

namespace {

// Options whose next argument is their value, whatever it looks like.
bool takes_value(const std::string& arg) { return arg == "--auto-close-ms" || arg == "--harness-id"; }

}  // namespace

RunMode parse_run_mode(std::span<const std::string> args) {
  std::optional<std::string> watch;  // the watcher option given
  std::optional<bool> autostart;
  std::optional<std::string> remote;  // the command option given
  std::optional<std::string> not_for_watch;  // an option the watcher cannot take
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (takes_value(arg)) {
      rest.push_back(arg);
      if (i + 1 < args.size()) rest.push_back(args[++i]);
    } else if (arg == "--watch" || arg == "--with-game") {
      if (watch && *watch != arg) return ConfigError{"--watch and --with-game cannot be combined"};
      watch = arg;
    } else if (arg == "--autostart") {
      if (i + 1 >= args.size() || (args[i + 1] != "on" && args[i + 1] != "off")) {
        return ConfigError{"--autostart takes on or off"};
      }
      // Which of two was meant cannot be told: neither wins.
      if (autostart) return ConfigError{"--autostart is given more than once"};
      autostart = args[++i] == "on";
    } else if (arg == "--toggle" || arg == "--interact" || arg == "--quit") {
      if (remote && *remote != arg) return ConfigError{fmt::format("{} and {} cannot be combined", *remote, arg)};
      remote = arg;
    } else {
      if (!not_for_watch && (arg == "--windowed" || arg == "--x11-probe")) not_for_watch = arg;
      rest.push_back(arg);
    }
  }
  if (autostart) {
    if (watch || remote || !rest.empty()) {
      return ConfigError{"--autostart on|off stands alone; it takes no other option"};
    }
    return AutostartChange{*autostart};
  }
  if (remote) {
    if (watch || !rest.empty()) return ConfigError{fmt::format("{} stands alone; it takes no other option", *remote)};
    return RemoteCommand{*parse_command_word(remote->substr(2))};
  }
  if (!watch) return PlainStart{};
  // The watcher runs the overlay over the game and nothing else.
  if (not_for_watch) {
    return ConfigError{fmt::format("{} cannot be combined with {}", *not_for_watch, *watch)};
  }
  return WatchStart{.with_game = *watch == "--with-game", .overlay_args = std::move(rest)};
}
