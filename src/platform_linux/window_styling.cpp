#include "platform_linux/window_styling.hpp"

// Placeholder until window styling lands.
bool apply_overlay_styles(std::uint32_t, bool, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) {
  return false;
}
