#include "platform_linux/x11.hpp"

// Placeholder until game tracking lands: no connection.
std::optional<GameTarget> game_target(std::uint32_t) { return std::nullopt; }
