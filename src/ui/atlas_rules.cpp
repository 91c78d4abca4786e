/*
 * Limits how often the font atlas is rebuilt and looks for a width that keeps it within the
 * texture limit.
 */
#include "ui/atlas_rules.hpp"

#include <cstdint>

bool atlas_rebuild_due(std::optional<std::chrono::steady_clock::time_point> last_rebuild,
                       std::chrono::steady_clock::time_point now) {
  return !last_rebuild || now - *last_rebuild >= atlas_rebuild_interval;
}

std::optional<int> atlas_width_within(int width, int height, int limit) {
  if (width <= 0 || height <= 0 || limit <= 0) return std::nullopt;
  if (width <= limit && height <= limit) return width;
  // In 64 bits, as the product can overflow an int.
  const std::int64_t area = std::int64_t{width} * height;
  // For 1024 x 16384 and a limit of 8192, width 2048 needs height 8192 and is returned.
  for (std::int64_t w = 1; w <= limit; w *= 2) {
    if (w <= width && width <= limit) continue;  // only wider ones help
    std::int64_t h = 1;
    while (h * w < area) h *= 2;  // ImGui's heights are powers of two
    if (h <= limit) return static_cast<int>(w);
  }
  return std::nullopt;
}
