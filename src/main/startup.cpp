/*
 * Runs the program from its arguments to its exit status. Control passes through the probe
 * request, the single-instance guard and launch parsing before any thread starts, then the poller
 * and the chosen GUI shell share one state handle. The UTF-8 helpers keep invalid text from the
 * environment and the executable's name out of the rest.
 */
#include "main/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "main/gui_loop.hpp"
#include "main/launch.hpp"
#include "main/wayland_shell.hpp"
#include "platform_linux/probe.hpp"
#include "platform_linux/single_instance.hpp"
#include "service/poller.hpp"
#include "service/update_check.hpp"

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  // Range allowed for the second byte. Some lead bytes narrow it below; later bytes always use the
  // full 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // Rejects overlong forms: E0 9F BF would encode U+07FF, which fits in two bytes.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;
  // F4 90 80 80 would be U+110000, one past the last Unicode code point.
  if (lead == 0xF4) high = 0x8F;
  // Must come before the reads below, which would otherwise run past the end of a sequence cut
  // short.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

void fail_spawn(const std::string& what) {
  fmt::print(stderr, "failed to spawn thread: {}\n", what);
  std::exit(1);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_sequence(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Skips one byte rather than the length the lead byte promised, so valid text after a broken
      // sequence survives. E2 82 41 gives two replacement characters and then "A".
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<std::string> env_text(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> own_executable_name() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !path.has_filename()) return std::nullopt;
  return lossy_utf8(path.filename().native());
}

int run_program(const std::vector<std::string>& args) {
  if (wants_probe(args)) {
    print_probe();
    return 0;
  }
  const std::optional<SingleInstanceGuard> guard = acquire_single_instance();
  // Without the guard the run ends quietly with status 0, before the arguments are parsed, so a
  // usage request or a configuration error prints nothing in that case.
  if (!guard) return 0;

  const LaunchOutcome outcome = parse_launch(args, env_text, own_executable_name());
  if (std::holds_alternative<ShowUsage>(outcome)) {
    fmt::print("{}", usage_text);
    return 0;
  }
  if (const auto* error = std::get_if<ConfigError>(&outcome)) {
    fmt::print(stderr, "configuration error: {}\n", error->message);
    return 2;
  }
  LaunchConfig config = std::get<LaunchConfig>(outcome);

  bool x11_available = env_text("DISPLAY").has_value();
  if (config.overlay) {
    const auto session = probe();
    if (!session) {
      fmt::print(stderr,
                 "[overlay] no X11 display ({}). The overlay cannot follow the game on a "
                 "Wayland-only session: a Wayland client may not read another window's geometry, "
                 "see which window has focus, or place itself above another application.\n",
                 session.error());
      fmt::print(stderr,
                 "[overlay] Starting as an ordinary window instead. For the in-game overlay, log "
                 "in with an X11 (\"Xorg\") session.\n");
      config.overlay = false;  // the title chosen above stays
      // DISPLAY may be set although the probe failed. Clearing this lets choose_shell pick Wayland
      // when WAYLAND_DISPLAY is set; otherwise it still returns the X11 shell.
      x11_available = false;
    } else if (*session == SessionKind::XWayland) {
      fmt::print(stderr,
                 "[overlay] running through XWayland. The Isle runs on XWayland under Proton, so "
                 "the overlay can follow it; it cannot sit above native Wayland windows.\n");
    }
    std::fflush(stderr);
  }

  const SharedHandle shared = make_shared_state();
  if (auto started = spawn_poller(shared, config.mock); !started) fail_spawn(started.error());
  // Mock runs skip the update check.
  if (!config.mock) {
    if (auto started = spawn_update_check(); !started) fail_spawn(started.error());
  }

  // Uses the overlay flag as it stands after the probe, so a fallback gets the 960 by 680 window
  // rather than the 1280 by 720 overlay.
  WindowOptions options = window_options(config.title, config.overlay);
  const GuiRun run{.options = options, .auto_close = config.auto_close, .shared = shared};
  const Shell shell =
      choose_shell(config.overlay, x11_available, env_text("WAYLAND_DISPLAY").has_value());
  const auto result = shell == Shell::wayland ? run_wayland_gui(run) : run_gui(run);

  // The guard is held until the GUI has returned, whether it succeeded or failed.
  release_single_instance(*guard);
  if (!result) {
    // The toolkit flag only chooses the prefix: a failure from init_app is printed as it is. Both
    // kinds return 1.
    if (result.error().toolkit) fmt::print(stderr, "Error: {}\n", result.error().message);
    else fmt::print(stderr, "{}\n", result.error().message);
    return 1;
  }
  return 0;
}
