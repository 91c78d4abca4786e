#include "world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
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

// The players who come and go with party churn: a few steps behind the
// leader, each a little to one side.
constexpr Live roster[] = {
    {"Velmora", "76561190000007777", "Female", 0.91, 0.37, 6.0, -95.0, -75.0},
    {"Brackenfang", "76561190000010001", "Male", 0.55, 0.11, 2.0, 120.0, 40.0},
    {"Tessaly", "76561190000010002", "Female", 0.72, 0.23, 3.0, -60.0, 140.0},
    {"Orrin Vale", "76561190000010003", "Male", 0.30, 0.41, 4.0, 200.0, -90.0},
    {"Kestrel", "76561190000010004", "Female", 0.88, 0.53, 5.0, -180.0, -20.0},
    {"Mossback", "76561190000010005", "Male", 0.64, 0.67, 7.0, 60.0, -210.0},
    {"Ashwing", "76561190000010006", "Female", 0.47, 0.71, 8.0, -240.0, 110.0},
    {"Greyhide", "76561190000010007", "Male", 0.99, 0.83, 9.0, 150.0, 190.0},
    {"Fernclaw", "76561190000010008", "Female", 0.20, 0.89, 10.0, -30.0, -260.0},
    {"Duskmere", "76561190000010009", "Male", 0.76, 0.97, 11.0, 270.0, 30.0},
};
// The same players with the names they chose in their own scripts.
constexpr const char* world_names_of[] = {
    "小龙",
    "Мирослава",
    "Αστραπή",
    "صقر الصحراء",
    "かみなり",
    "바람결",
    "ليلى",
    "Ørnulf Ødegård",
    "אורי בן-דוד",
    "Добрыня",
};
static_assert(std::size(roster) == std::size(world_names_of));

// A well-mixed 64-bit number from two small ones (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t z = a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E5B9ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Each player is in the party for a period with a chance of about one in three,
// drawn anew every period, so each change brings some in and takes some out.
nlohmann::json churning_party(double t, double churn, bool world_names, const char* cls) {
  const auto period = static_cast<std::uint64_t>(std::floor(t / churn));
  nlohmann::json party = nlohmann::json::array();
  for (std::size_t i = 0; i < std::size(roster); ++i) {
    if (mix(period, i) % 100 >= 33) continue;
    Live member = roster[i];
    if (world_names) member.name = world_names_of[i];
    party.push_back(dino(member, cls, t));
  }
  return party;
}

}  // namespace

PartyChange party_change(const nlohmann::json& before, const nlohmann::json& after) {
  const auto ids = [](const nlohmann::json& feed) {
    std::vector<std::pair<std::string, std::string>> out;  // Steam ID, name
    if (feed.contains("party")) {
      for (const auto& d : feed.at("party")) out.emplace_back(d.at("steam_id"), d.at("name"));
    }
    return out;
  };
  const auto was = ids(before);
  const auto is = ids(after);
  const auto has = [](const auto& list, const std::string& id) {
    return std::ranges::any_of(list, [&id](const auto& entry) { return entry.first == id; });
  };
  PartyChange change;
  for (const auto& [id, name] : is) {
    if (!has(was, id)) change.joined.push_back(name);
  }
  for (const auto& [id, name] : was) {
    if (!has(is, id)) change.left.push_back(name);
  }
  return change;
}

nlohmann::json feed_at(double seconds, const WorldStyle& style) {
  const bool world_names = style.world_names;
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
      {"party", style.party_churn > 0.0 ? churning_party(t, style.party_churn, world_names, cls)
                                         : nlohmann::json::array({dino(mate, cls, t)})},
      {"is_admin", true},
      {"currency",
       {{"symbol", "\u00a4"},
        {"name", "Ashen Tallies"},
        {"code", "ASH"},
        {"balance", 4820.0 + 5.0 * std::floor(t / 30.0)}}},
      {"dinosaurs", vault(stored)},
  };
}
