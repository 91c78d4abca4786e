#pragma once
// The development service's feed: a player's dinosaur walking a smooth loop in
// the Gateway world with slowly drifting stats, one party member following it
// (or players coming and going), a vault and a balance.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Half the side of the Gateway world square, in game units (100 to a metre).
inline constexpr double gateway_half_extent = 609600.0;

// Top speed of the walk in game units per second; the path never exceeds it.
inline constexpr double walk_top_speed = 900.0;

struct WorldStyle {
  // The player, the party and the vault carry names in Cyrillic, Greek,
  // Chinese, Japanese and Korean (the changing party Arabic too), as players
  // from everywhere have them.
  bool world_names = false;
  // Above 0: every this many seconds some of ten players join the party and
  // others leave it. 0: one member who stays.
  double party_churn = 0.0;
};

// The feed document `seconds` (of world time) after the service started.
nlohmann::json feed_at(double seconds, const WorldStyle& style = {});

// The party members (by Steam ID) of `after` that `before` lacked, and the
// other way round, by name.
struct PartyChange {
  std::vector<std::string> joined;
  std::vector<std::string> left;
};
PartyChange party_change(const nlohmann::json& before, const nlohmann::json& after);
