#pragma once
// Content of the "Map" window.

#include "map/map_layers.hpp"
#include "map/map_view.hpp"
#include "map/map_textures.hpp"
#include "service/feed.hpp"

// What the "Map" window keeps from frame to frame.
struct MapWindow {
  MapViewport view;
  MapLayerVisibility layers;  // the user's layer choice, as saved
};

// What the user asked of the map this frame; the frame carries it out.
struct MapRequests {
  bool save_layers = false;  // the layer choice changed: write it to the settings file
};

MapRequests map_panel(MapWindow& map, bool interactive, const MapTextures& textures,
                      const Feed* feed);
