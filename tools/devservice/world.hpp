#pragma once
// The development service's feed: a player's dinosaur walking a smooth loop in
// the Gateway world with slowly drifting stats, one party member following it,
// a vault and a balance.
#include <nlohmann/json.hpp>

// Half the side of the Gateway world square, in game units (100 to a metre).
inline constexpr double gateway_half_extent = 609600.0;

// Top speed of the walk in game units per second; the path never exceeds it.
inline constexpr double walk_top_speed = 900.0;

// The feed document `seconds` after the service started. With world_names the
// player, the party and the vault carry names in Cyrillic, Greek, Chinese,
// Japanese and Korean, as players from everywhere have them.
nlohmann::json feed_at(double seconds, bool world_names = false);
