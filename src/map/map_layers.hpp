#pragma once
// The user's map layer choice, kept in "overlay-settings.json".
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct MapLayerVisibility {
  bool terrain = true;
  bool contours = false;
  bool grid = false;
  bool canopy = true;
  bool rocks = true;
  bool infrastructure = true;
  bool structures = true;
  float detail_opacity = 0.92f;
  bool operator==(const MapLayerVisibility&) const = default;
};

// Never fails: a missing data directory or a missing or invalid file gives the defaults.
MapLayerVisibility load_map_layers();

// Writes the settings file; the error text is for the caller to print.
std::expected<void, std::string> save_map_layers(const MapLayerVisibility& layers);

// Writes the choice to the settings file; on failure prints
// "[settings] could not save map layers: {}" and returns that line (for tests).
std::string save_layer_choice(const MapLayerVisibility& layers);

// The strict reading behind load_map_layers: nothing when the text is not one
// valid settings object.
std::optional<MapLayerVisibility> parse_map_layers(std::string_view text);

// The file's nine lines, each field on its own line, ending in one line break.
std::string map_layers_text(const MapLayerVisibility& layers);
