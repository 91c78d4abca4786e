#pragma once
// Maps, places and raises the overlay window over the game.
#include <cstdint>

// True when every request was sent and the connection flushed.
bool apply_overlay_styles(std::uint32_t own_window, bool changed, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height);
