/*
 * Reports the display session and what the game lookup finds, as lines of text. probe() tests
 * whether an X11 display can be opened; probe_lines() starts from its answer, ends early when
 * there is none, and otherwise lists the candidate windows and the resulting target. print_probe()
 * only writes those lines out.
 */
#include "platform_linux/probe.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "platform_linux/game_target.hpp"
#include "platform_linux/text_rules.hpp"
#include "platform_linux/x11.hpp"

namespace {

// WM_CLASS holds instance and class, each ending in NUL: shown space-separated.
std::string class_text(const X11& x11, xcb_window_t window) {
  std::string text = x11.read_text(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  // "game\0Game\0" becomes "game Game " and loses its last space in the trim below.
  std::ranges::replace(text, '\0', ' ');
  return std::string(trim_space(text));
}

}  // namespace

std::expected<SessionKind, std::string> probe() {
  if (std::getenv("DISPLAY") == nullptr) return std::unexpected(std::string("no DISPLAY is set"));
  auto x11 = X11::open();  // closed again when it goes out of scope
  if (!x11) return std::unexpected(x11.error());
  // An X11 display has answered by now, so a set WAYLAND_DISPLAY means it is served by XWayland.
  // Only its presence counts, not its value.
  return std::getenv("WAYLAND_DISPLAY") ? SessionKind::XWayland : SessionKind::X11;
}

std::vector<std::string> probe_lines() {
  std::vector<std::string> lines;
  const auto session = probe();
  if (!session) {
    lines.push_back(fmt::format("session: none ({})", session.error()));
    lines.push_back("the overlay cannot follow the game without an X11 display");
    return lines;
  }
  lines.push_back(*session == SessionKind::X11
                      ? "session: X11"
                      : "session: XWayland (Wayland compositor, X11 clients)");
  lines.push_back(fmt::format("matching windows against: {} (override with OVERLAY_GAME_MATCH)",
                              quote_escaped(game_match_pattern())));
  // The connection probe() opened is out of scope, and a second open can fail even after the first
  // succeeded.
  auto x11 = X11::open();
  if (!x11) {
    lines.push_back("could not read the window list");
    return lines;
  }
  const std::vector<xcb_window_t> windows = candidates(*x11);
  lines.push_back(fmt::format("top-level windows: {}", windows.size()));
  for (const xcb_window_t w : windows) {
    const std::vector<std::uint32_t> pid = x11->read_card32(w, x11->atoms.net_wm_pid);
    // A window without a pid property is listed with pid=0 rather than left out.
    lines.push_back(fmt::format("  0x{:x} pid={} class={}", w, pid.empty() ? 0u : pid.front(),
                                quote_escaped(class_text(*x11, w))));
  }
  const GameTarget t = game_target_on(*x11, 0);
  lines.push_back(fmt::format("game_present={} focus_is_ours={} rect=({}, {}, {}, {})", t.game_found,
                              t.focused, t.rect.x, t.rect.y, t.rect.width, t.rect.height));
  return lines;
}

void print_probe() {
  for (const std::string& line : probe_lines()) fmt::print("{}\n", line);
  std::fflush(stdout);
}
