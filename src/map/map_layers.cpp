#include "map/map_layers.hpp"

// Placeholder until the settings file lands: defaults, nothing saved.
MapLayerVisibility load_map_layers() { return {}; }

std::expected<void, std::string> save_map_layers(const MapLayerVisibility&) {
  return std::unexpected(std::string("settings are not saved yet"));
}
