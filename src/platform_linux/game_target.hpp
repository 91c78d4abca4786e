#pragma once
// Where the game window is and whether it has the focus: what the overlay
// follows. Plain values, so callers need no X11 headers.
#include <algorithm>
#include <cstdint>
#include <optional>

struct GameTarget {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;
  bool game_found = false;
  bool focused = false;
  std::uint32_t window = 0;  // the game's client window; 0 when none was found
  bool operator==(const GameTarget&) const = default;
};

// The game's rectangle cut to the screen's (0, 0, screen_width,
// screen_height): the overlay window, and its framebuffer, never grow past
// the screen, however large the matching window says it is. A rectangle
// wholly off the screen gives the whole screen.
inline void clamp_to_screen(GameTarget& target, std::int32_t screen_width, std::int32_t screen_height) {
  const std::int64_t x0 = std::max<std::int64_t>(target.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(target.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{target.x} + target.width, screen_width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{target.y} + target.height, screen_height);
  if (x1 <= x0 || y1 <= y0) {
    target.x = 0;
    target.y = 0;
    target.width = std::max<std::int32_t>(screen_width, 1);
    target.height = std::max<std::int32_t>(screen_height, 1);
    return;
  }
  target.x = static_cast<std::int32_t>(x0);
  target.y = static_cast<std::int32_t>(y0);
  target.width = static_cast<std::int32_t>(x1 - x0);
  target.height = static_cast<std::int32_t>(y1 - y0);
}

// Looks the game window up on the calling thread's X11 connection, excluding
// own_window. Nothing when no X11 connection can be opened.
std::optional<GameTarget> game_target(std::uint32_t own_window);
