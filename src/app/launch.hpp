#pragma once
// How the overlay runs, decided from the environment, the command line (read
// once, app/command_line.hpp) and the executable's name. Pure: only start-up
// prints and exits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/command_line.hpp"

inline constexpr std::string_view usage_text =
    "the-tarnwick-overlay [--overlay|--windowed] [--mock] [--auto-close-ms N] [--harness-id ID]\n";

// Unsigned so every value the command line accepts (up to 2^64-1 ms) fits.
using Millis = std::chrono::duration<std::uint64_t, std::milli>;

struct LaunchConfig {
  std::string title;
  std::optional<Millis> auto_close;
  bool overlay = true;
  bool mock = false;
  bool preview = false;  // the executable's name marks a preview build
};

struct ShowUsage {};
struct ConfigError {
  std::string message;  // printed as "configuration error: {}"
};

using LaunchOutcome = std::variant<LaunchConfig, ShowUsage, ConfigError>;

// Looks an environment variable up; nothing when unset or not valid UTF-8.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The overlay's launch: the environment gives the starting values (a bad
// OVERLAY_AUTOCLOSE_MS is an error before anything of the command line),
// then the command line's error or usage text, then its options. exe_name is
// the executable's file name, or nothing when it cannot be determined.
LaunchOutcome launch_config(const CommandLine& line, const EnvLookup& env, const std::optional<std::string>& exe_name);

// True when the file name without its extension contains "overlay-preview".
bool is_preview_name(std::string_view exe_file_name);

// Title for the final mode and the harness id.
std::string window_title(bool overlay, const std::optional<std::string>& harness_id);
