/*
 * Hashes the species name and takes red, green and blue from the hash's three lowest bytes, so
 * equal names share a colour.
 */
#include "map/marker_color.hpp"

MarkerRgb marker_color(std::optional<std::string_view> species) {
  const std::string_view key = species.value_or("?");
  std::uint32_t h = 2166136261u;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return {static_cast<std::uint8_t>(120 + (h & 127u)), static_cast<std::uint8_t>(120 + ((h >> 8) & 127u)),
          static_cast<std::uint8_t>(120 + ((h >> 16) & 127u))};
}
