#pragma once
// The "Layers" button of the map toolbar and its menu: seven switches, the
// detail strength and six presets. Every change is saved at once, by the frame.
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

// The toolbar's "Layers" button with its popup. True when the choice changed
// this frame (any switch, the strength, or a preset that changed a switch).
bool layers_button(MapLayerVisibility& layers);
