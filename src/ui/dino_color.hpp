#pragma once
// The colour of a species name: stable across runs, every channel 120..247.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/palette.hpp"

// 32-bit FNV-1a of the bytes.
std::uint32_t fnv1a_32(std::string_view bytes);

// Channels from the hash of the name ("?" when there is none).
Rgba species_color(std::optional<std::string_view> species);
