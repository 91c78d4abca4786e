/*
 * Scales the game by the smaller of the two axis ratios, so that it touches the output on one
 * axis, and halves what is left over on the other.
 */
#include "platform_linux/game_picture.hpp"

#include <algorithm>
#include <cmath>

PixelRect game_picture(std::int32_t output_width, std::int32_t output_height, std::int32_t game_width,
                       std::int32_t game_height) {
  if (game_width <= 0 || game_height <= 0) return {0, 0, output_width, output_height};
  const double scale = std::min(static_cast<double>(output_width) / game_width,
                                static_cast<double>(output_height) / game_height);
  const auto width = static_cast<std::int32_t>(std::lround(game_width * scale));
  const auto height = static_cast<std::int32_t>(std::lround(game_height * scale));
  // A 1280x960 game on 1920x1080 has ratios 1.5 and 1.125: it becomes 1440x1080 at x 240.
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}
