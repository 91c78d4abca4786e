#pragma once
// Content of the "Map" window.
#include <optional>

#include "base/geometry.hpp"
#include "map/map_layers.hpp"
#include "map/map_textures.hpp"
#include "service/feed.hpp"


void map_panel(bool interactive, float& map_zoom, bool& map_follow, Vec2f& map_pan,
               std::optional<Vec2f>& map_follow_anchor, MapLayerVisibility& map_layers,
               const MapTextures& map_textures, const std::optional<Feed>& feed);
