/*
 * Hashes a species name and takes one colour channel from each of the hash's three low bytes.
 */
#include "ui/dino_color.hpp"

std::uint32_t fnv1a_32(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) {
    // Unsigned, so bytes above 127 do not sign-extend into the upper bits.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

Rgba species_color(std::optional<std::string_view> species) {
  const std::uint32_t h = fnv1a_32(species.value_or("?"));
  const auto channel = [h](int shift) { return static_cast<std::uint8_t>(120 + ((h >> shift) & 127)); };
  return {channel(0), channel(8), channel(16), 255};
}
