/*
 * Settles how the program runs by layering three sources: the executable's name picks the
 * defaults, the environment changes them, and the command line has the last word. Errors and the
 * usage request come back as values for the caller to act on.
 */
#include "app/launch.hpp"

#include <filesystem>

#include <fmt/format.h>

bool is_preview_name(std::string_view exe_file_name) {
  // stem() drops only the last extension.
  const std::string stem = std::filesystem::path(std::string(exe_file_name)).stem().string();
  return stem.find("overlay-preview") != std::string::npos;
}

std::string window_title(bool overlay, const std::optional<std::string>& harness_id) {
  std::string title = overlay ? "The Tarnwick Overlay" : "The Tarnwick Overlay (windowed)";
  if (harness_id) title = fmt::format("{} [{}]", title, *harness_id);
  return title;
}

LaunchOutcome launch_config(const CommandLine& line, const EnvLookup& env,
                            const std::optional<std::string>& exe_name) {
  LaunchConfig config;
  config.preview = exe_name && is_preview_name(*exe_name);

  // The environment gives the starting values; the options change them.
  if (auto transparent = env("OVERLAY_TRANSPARENT")) {
    // Any value other than "0" selects the overlay, so "false" does too.
    config.overlay = *transparent != "0";
  } else {
    config.overlay = !config.preview;
  }
  if (config.preview) {
    config.mock = true;
  } else {
    // Only exactly "1" turns it on; an unset variable compares unequal.
    config.mock = env("OVERLAY_MOCK") == std::optional<std::string>("1");
  }
  if (auto millis = env("OVERLAY_AUTOCLOSE_MS")) {
    auto parsed = parse_millis(*millis);
    if (!parsed) return ConfigError{"OVERLAY_AUTOCLOSE_MS must be a positive integer"};
    config.auto_close = Millis(*parsed);
  }

  if (line.error) return ConfigError{*line.error};
  if (line.help) return ShowUsage{};
  if (line.overlay) config.overlay = *line.overlay;
  if (line.mock) config.mock = true;
  if (line.auto_close_ms) config.auto_close = Millis(*line.auto_close_ms);
  // Tested on the merged value, so a zero is caught whichever source it came from.
  if (config.auto_close && config.auto_close->count() == 0) {
    return ConfigError{"auto-close duration must be greater than zero"};
  }
  // Built last, since the options above may have changed the mode.
  config.title = window_title(config.overlay, line.harness_id);
  return config;
}
