#pragma once
// How the overlay runs, decided from the environment, the command line and the
// executable's name. Pure: only main prints and exits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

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

// args excludes the program name. exe_name is the executable's file name, or
// nothing when it cannot be determined.
LaunchOutcome parse_launch(std::span<const std::string> args, const EnvLookup& env,
                           const std::optional<std::string>& exe_name);

// "+250" and "0250" are numbers; "-5", "1e3", "" and anything above 2^64-1 are not.
std::optional<std::uint64_t> parse_millis(std::string_view text);

// True when the file name without its extension contains "overlay-preview".
bool is_preview_name(std::string_view exe_file_name);

// Whether any argument asks for the session probe.
bool wants_probe(std::span<const std::string> args);

// Title for the final mode and the harness id.
std::string window_title(bool overlay, const std::optional<std::string>& harness_id);
