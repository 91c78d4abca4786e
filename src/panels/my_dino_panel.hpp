#pragma once
// Content of the "My Dino" window: connection states, link screen, the player's dinosaur.
#include <optional>

#include "service/connection_state.hpp"
#include "service/feed.hpp"

void my_dino_panel(const ConnectionState& connection, bool interactive,
                   const std::optional<Feed>& feed);
