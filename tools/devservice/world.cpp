#include "world.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// A Lissajous loop around the place where the built-in mock feed stands the
// player, so both look alike on the map.
constexpr double center_x = -259410.479;
constexpr double center_y = 25563.272;
constexpr double center_z = 29595.226;
constexpr double radius_x = 30000.0;  // 300 m
constexpr double radius_y = 20000.0;
constexpr double period_x = 300.0;    // seconds
constexpr double period_y = 220.0;
constexpr double rise_z = 800.0;
constexpr double period_z = 140.0;

static_assert(-center_x + radius_x < gateway_half_extent && center_x - radius_x > -gateway_half_extent);
static_assert(center_y + radius_y < gateway_half_extent && center_y - radius_y > -gateway_half_extent);
// |velocity| <= sqrt((rx*wx)^2 + (ry*wy)^2 + (rz*wz)^2), checked on squares.
static_assert((radius_x * two_pi / period_x) * (radius_x * two_pi / period_x) +
                  (radius_y * two_pi / period_y) * (radius_y * two_pi / period_y) +
                  (rise_z * two_pi / period_z) * (rise_z * two_pi / period_z) <
              walk_top_speed * walk_top_speed);

double rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

double fraction(double value) { return std::clamp(rounded(value), 0.0, 1.0); }

// 1 at the phase's start, falling linearly to 1 - drop, then back to 1: a
// need that is met from time to time.
double sawtooth(double seconds, double period, double phase, double drop) {
  const double cycle = seconds / period + phase;
  return 1.0 - drop * (cycle - std::floor(cycle));
}

struct Position {
  double x, y, z;
};

Position walk(double t) {
  return {center_x + radius_x * std::sin(two_pi * t / period_x),
          center_y + radius_y * std::sin(two_pi * t / period_y + 0.7),
          center_z + rise_z * std::sin(two_pi * t / period_z)};
}

struct Live {
  const char* name;
  const char* steam_id;
  const char* gender;
  double growth_start;
  double phase;         // shifts the stat cycles so the two dinosaurs differ
  double lag;           // seconds behind the leader on the same loop
  double offset_x, offset_y;
};

nlohmann::json dino(const Live& who, const char* cls, double t) {
  const Position p = walk(std::max(0.0, t - who.lag));
  const double s = t + who.phase * 100.0;
  return {
      {"name", who.name},
      {"steam_id", who.steam_id},
      {"cls", cls},
      {"gender", who.gender},
      {"growth", fraction(std::min(1.0, who.growth_start + t / 36000.0))},
      {"health", fraction(1.0 - 0.12 * std::pow(std::sin(two_pi * s / 900.0), 2.0))},
      {"stamina", fraction(0.62 + 0.33 * std::sin(two_pi * s / 45.0))},
      {"hunger", fraction(0.2 + 0.75 * sawtooth(s, 600.0, 0.3 + who.phase, 0.7))},
      {"thirst", fraction(0.2 + 0.7 * sawtooth(s, 420.0, 0.5 + who.phase, 0.75))},
      {"x", rounded(p.x + who.offset_x)},
      {"y", rounded(p.y + who.offset_y)},
      {"z", rounded(p.z)},
  };
}

// Species in the vault, in the order active, slot 1, slot 3.
struct VaultNames {
  const char* active;
  const char* first;
  const char* third;
};

nlohmann::json vault(const VaultNames& names) {
  auto stored = [](unsigned slot, const char* species, double growth, const char* sex,
                   unsigned mutations) {
    return nlohmann::json{{"slot", slot},     {"state", "stored"}, {"species", species},
                          {"growth", growth}, {"sex", sex},        {"mutation_count", mutations}};
  };
  auto empty = [](unsigned slot) { return nlohmann::json{{"slot", slot}, {"state", "empty"}}; };
  return {
      {"active",
       {{"state", "active"},
        {"species", names.active},
        {"growth", 1.0},
        {"sex", "Male"},
        {"mutation_count", 8}}},
      {"slots",
       {stored(1, names.first, 0.34, "Female", 1), empty(2),
        stored(3, names.third, 0.25, "Male", 0), empty(4), empty(5)}},
  };
}

}  // namespace

nlohmann::json feed_at(double seconds, bool world_names) {
  const double t = std::max(0.0, seconds);
  static constexpr Live player{"Quorvel", "76561190000004242", "Male", 0.98, 0.0, 0.0, 0.0, 0.0};
  // Follows the player's track 6 s behind, a few metres to the side.
  static constexpr Live partner{"Velmora", "76561190000007777", "Female", 0.91, 0.37, 6.0, -95.0, -75.0};
  static constexpr Live world_player{"Звёздочка", "76561190000004242", "Male", 0.98, 0.0, 0.0, 0.0, 0.0};
  static constexpr Live world_partner{"小龙", "76561190000007777", "Female", 0.91, 0.37, 6.0, -95.0, -75.0};
  const Live& me = world_names ? world_player : player;
  const Live& mate = world_names ? world_partner : partner;
  const char* cls = world_names ? "Τυραννόσαυρος" : "Tyrannosaurus";
  const VaultNames stored = world_names ? VaultNames{"霸王龙", "ディロフォサウルス", "오비랍토르"}
                                        : VaultNames{"Herrerasaurus", "Dilophosaurus", "Omniraptor"};
  return {
      {"ok", true},
      {"error", nullptr},
      {"ts", static_cast<long long>(t)},
      {"server",
       {{"name", "The Tarnwick - Development Service - 127.0.0.1"},
        {"map", "Gateway"},
        {"current", "2"},
        {"max", "120"}}},
      {"me", dino(me, cls, t)},
      {"party", nlohmann::json::array({dino(mate, cls, t)})},
      {"is_admin", true},
      {"currency",
       {{"symbol", "\u00a4"},
        {"name", "Ashen Tallies"},
        {"code", "ASH"},
        {"balance", 4820.0 + 5.0 * std::floor(t / 30.0)}}},
      {"dinosaurs", vault(stored)},
  };
}
