#pragma once
// Content of the "My Dino" window: connection states, link screen, the player's dinosaur.
#include <optional>
#include <string>
#include <string_view>

#include "panels/chrome.hpp"
#include "service/connection_state.hpp"
#include "service/feed.hpp"
#include "ui/palette.hpp"

// What the user asked of the panel this frame; the frame carries it out.
struct PanelRequests {
  std::optional<std::string> open_approval_page;  // the address to open in the browser
};

// keys: what the link screen names as the interact key.
PanelRequests my_dino_panel(const ConnectionState& connection, bool interactive,
                            const Feed* feed, const KeyNames& keys = {});

// One 220-point row: the label padded to 8 characters (monospace, so bars
// line up), a 120 x 12 bar filled to the clamped value, and the percentage
// ("—" without a value).
void stat_bar(std::string_view label, std::optional<float> value, Rgba colour);

// The bar's fill width in points for a value: clamped to 0..1 of 120.
float stat_bar_fill(std::optional<float> value);

// A small animated busy indicator in the text colour.
void spinner();
