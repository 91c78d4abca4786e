#include "map/map_panel.hpp"

// Placeholder until the map panel lands: the window is shown, empty.
void map_panel(bool, float&, bool&, Vec2f&, std::optional<Vec2f>&, MapLayerVisibility&,
               const MapTextures&, const std::optional<Feed>&) {}
