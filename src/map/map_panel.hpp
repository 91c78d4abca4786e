#pragma once
// Content of the "Map" window.
#include <optional>

#include "base/geometry.hpp"
#include "map/map_layers.hpp"
#include "map/map_textures.hpp"
#include "service/feed.hpp"

// What the "Map" window keeps from frame to frame.
struct MapWindow {
  float zoom = 2.0f;
  bool follow = true;  // "Follow me": the view centres on the player
  Vec2f pan;           // game units the view is moved off its centre
  std::optional<Vec2f> follow_anchor;
  MapLayerVisibility layers;  // the user's layer choice, as saved
};

// What the user asked of the map this frame; the frame carries it out.
struct MapRequests {
  bool save_layers = false;  // the layer choice changed: write it to the settings file
};

MapRequests map_panel(MapWindow& map, bool interactive, const MapTextures& textures,
                      const Feed* feed);
