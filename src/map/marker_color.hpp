#pragma once
// Dot colour of a party member's species: 32-bit FNV-1a of the name ("?" when
// there is none), each channel 120 + 7 bits of the hash, opaque.
#include <cstdint>
#include <optional>
#include <string_view>

struct MarkerRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const MarkerRgb&) const = default;
};

MarkerRgb marker_color(std::optional<std::string_view> species);
