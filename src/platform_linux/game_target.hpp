#pragma once
// Where the game window is and whether it has the focus: what the overlay
// follows. Plain values, so callers need no X11 headers.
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

// Looks the game window up on the calling thread's X11 connection, excluding
// own_window. Nothing when no X11 connection can be opened.
std::optional<GameTarget> game_target(std::uint32_t own_window);
