#include "app/launch.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "base/decimal.hpp"

std::optional<std::uint64_t> parse_millis(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_decimal(text);
}

bool is_preview_name(std::string_view exe_file_name) {
  const std::string stem = std::filesystem::path(std::string(exe_file_name)).stem().string();
  return stem.find("overlay-preview") != std::string::npos;
}

bool wants_probe(std::span<const std::string> args) {
  return std::ranges::find(args, "--x11-probe") != args.end();
}

std::string window_title(bool overlay, const std::optional<std::string>& harness_id) {
  std::string title = overlay ? "The Tarnwick Overlay" : "The Tarnwick Overlay (windowed)";
  if (harness_id) title = fmt::format("{} [{}]", title, *harness_id);
  return title;
}

LaunchOutcome parse_launch(std::span<const std::string> args, const EnvLookup& env,
                           const std::optional<std::string>& exe_name) {
  LaunchConfig config;
  config.preview = exe_name && is_preview_name(*exe_name);

  // The environment gives the starting values; options read afterwards change them.
  if (auto transparent = env("OVERLAY_TRANSPARENT")) {
    config.overlay = *transparent != "0";
  } else {
    config.overlay = !config.preview;
  }
  if (config.preview) {
    config.mock = true;
  } else {
    config.mock = env("OVERLAY_MOCK") == std::optional<std::string>("1");
  }
  if (auto millis = env("OVERLAY_AUTOCLOSE_MS")) {
    auto parsed = parse_millis(*millis);
    if (!parsed) return ConfigError{"OVERLAY_AUTOCLOSE_MS must be a positive integer"};
    config.auto_close = Millis(*parsed);
  }

  std::optional<std::string> harness_id;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return ShowUsage{};
    if (arg == "--overlay") {
      config.overlay = true;
    } else if (arg == "--windowed") {
      config.overlay = false;
    } else if (arg == "--mock") {
      config.mock = true;
    } else if (arg == "--auto-close-ms") {
      if (i + 1 >= args.size()) return ConfigError{"--auto-close-ms requires a value"};
      auto parsed = parse_millis(args[++i]);
      if (!parsed) return ConfigError{"--auto-close-ms must be a positive integer"};
      config.auto_close = Millis(*parsed);
    } else if (arg == "--harness-id") {
      if (i + 1 >= args.size()) return ConfigError{"--harness-id requires a value"};
      harness_id = args[++i];
    } else {
      return ConfigError{fmt::format("unknown argument: {}", arg)};
    }
  }

  if (config.auto_close && config.auto_close->count() == 0) {
    return ConfigError{"auto-close duration must be greater than zero"};
  }
  config.title = window_title(config.overlay, harness_id);
  return config;
}
