#pragma once
// Where gamescope draws the game: pure geometry, apart from the X11 side of
// gamescope (platform_linux/gamescope) so the layout's readers can use it.
#include <cstdint>

#include "base/geometry.hpp"

// Where gamescope draws the game on an output of the given size: the game
// window's size scaled to fit and centred. An empty game gives the output.
PixelRect game_picture(std::int32_t output_width, std::int32_t output_height, std::int32_t game_width,
                       std::int32_t game_height);
