#pragma once
// Finding the game's window and whether it (or the overlay) has the focus.
#include <cstdint>
#include <optional>

struct GameTarget {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;
  bool game_found = false;
  bool focused = false;
  bool operator==(const GameTarget&) const = default;
};

// Looks the game window up on the calling thread's X11 connection, excluding
// own_window. Nothing when no X11 connection can be opened.
std::optional<GameTarget> game_target(std::uint32_t own_window);
