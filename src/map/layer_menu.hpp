#pragma once
// The "Layers" button of the map toolbar and its menu: seven switches, the
// detail strength and six presets. Every change is saved at once.
#include <array>
#include <string>
#include <string_view>

#include "map/map_layers.hpp"

enum class LayerPreset { All, MapOnly, Topo, Landmarks, Nature, DetailsOnly };

struct LayerPresetEntry {
  LayerPreset preset;
  std::string_view label;
};
inline constexpr std::array<LayerPresetEntry, 6> layer_presets{{{LayerPreset::All, "All"},
                                                                 {LayerPreset::MapOnly, "Map only"},
                                                                 {LayerPreset::Topo, "Topo"},
                                                                 {LayerPreset::Landmarks, "Landmarks"},
                                                                 {LayerPreset::Nature, "Nature"},
                                                                 {LayerPreset::DetailsOnly, "Details only"}}};

// Sets the six image switches; grid and detail strength stay as they are.
void apply_layer_preset(MapLayerVisibility& layers, LayerPreset preset);

// How many of the seven switches are on, 0 to 7.
int layers_on(const MapLayerVisibility& layers);

// "Layers 5".
std::string layers_button_label(const MapLayerVisibility& layers);

// The menu's content (inside the open popup).
void layer_menu(MapLayerVisibility& layers);

// The toolbar's "Layers" button with its popup; saves when anything changed
// and prints "[settings] could not save map layers: {}" when that fails.
void layers_button(MapLayerVisibility& layers);

// The save-on-change rule: saves when after differs from before. Returns the
// line printed to standard error, if any (for tests).
std::string save_if_changed(const MapLayerVisibility& before, const MapLayerVisibility& after);
