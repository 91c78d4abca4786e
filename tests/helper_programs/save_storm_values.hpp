#pragma once
// The two values the save storm alternates between, shared with the tests
// that check what the files hold after a kill.
#include "map/map_layers.hpp"

namespace storm_values {

inline MapLayerVisibility settings_a() { return MapLayerVisibility{}; }
inline MapLayerVisibility settings_b() {
  return MapLayerVisibility{.terrain = false, .contours = true, .grid = true, .canopy = false,
                            .rocks = false, .infrastructure = false, .structures = false,
                            .detail_opacity = 0.5f};
}

inline constexpr const char* feed_url = "https://tarnwick.example/api/overlay/me";
inline constexpr const char* token_a = "token-A-1111111111111111111111111111";
inline constexpr const char* token_b = "token-B-22222222222222222222222222222222222222";

}  // namespace storm_values
