#include "map/layer_menu.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/text_style.hpp"

void apply_layer_preset(MapLayerVisibility& layers, LayerPreset preset) {
  struct Switches {
    bool terrain, contours, canopy, rocks, infrastructure, structures;
  };
  Switches s{};
  switch (preset) {
    case LayerPreset::All: s = {true, true, true, true, true, true}; break;
    case LayerPreset::MapOnly: s = {true, false, false, false, false, false}; break;
    case LayerPreset::Topo: s = {true, true, false, false, false, false}; break;
    case LayerPreset::Landmarks: s = {true, false, false, false, true, true}; break;
    case LayerPreset::Nature: s = {true, false, true, true, false, false}; break;
    case LayerPreset::DetailsOnly: s = {false, true, true, true, true, true}; break;
  }
  layers.terrain = s.terrain;
  layers.contours = s.contours;
  layers.canopy = s.canopy;
  layers.rocks = s.rocks;
  layers.infrastructure = s.infrastructure;
  layers.structures = s.structures;
}

int layers_on(const MapLayerVisibility& l) {
  return int(l.terrain) + int(l.contours) + int(l.grid) + int(l.canopy) + int(l.rocks) +
         int(l.infrastructure) + int(l.structures);
}

std::string layers_button_label(const MapLayerVisibility& layers) {
  return fmt::format("Layers {}", layers_on(layers));
}

std::string save_if_changed(const MapLayerVisibility& before, const MapLayerVisibility& after) {
  // The struct's == compares the switches and the opacity as floats.
  if (before == after) return {};
  if (auto saved = save_map_layers(after); !saved) {
    std::string line = fmt::format("[settings] could not save map layers: {}\n", saved.error());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return line;
  }
  return {};
}

void layer_menu(MapLayerVisibility& layers) {
  ImGui::Dummy(ImVec2(pt(190.0f), 0.0f));  // the menu is at least this wide
  label("Map layers", {.strong = true});
  space(3.0f);
  ImGui::Checkbox("Base terrain", &layers.terrain);
  ImGui::Checkbox("Elevation contours", &layers.contours);
  item_tooltip("50 m intervals with a stronger line every 100 m");
  ImGui::Checkbox("Coordinate grid", &layers.grid);
  item_tooltip("Adaptive metric grid aligned to Gateway world coordinates");
  ImGui::Checkbox("Tree canopy", &layers.canopy);
  ImGui::Checkbox("Rocks & cliffs", &layers.rocks);
  ImGui::Checkbox("Bridges & infrastructure", &layers.infrastructure);
  ImGui::Checkbox("Structures", &layers.structures);
  space(3.0f);
  ImGui::SliderFloat("Detail strength", &layers.detail_opacity, 0.2f, 1.0f, "%.3f",
                     ImGuiSliderFlags_AlwaysClamp);
  ImGui::Separator();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  bool first = true;
  for (const LayerPresetEntry& entry : layer_presets) {
    const std::string label(entry.label);
    const float width = ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    if (!first) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    first = false;
    if (ImGui::SmallButton(label.c_str())) apply_layer_preset(layers, entry.preset);
  }
}

void layers_button(MapLayerVisibility& layers) {
  const MapLayerVisibility before = layers;
  const std::string label = layers_button_label(layers) + "###map-layers-button";
  if (ImGui::Button(label.c_str())) ImGui::OpenPopup("map-layers");
  item_tooltip("Choose which extracted world details are visible");
  if (ImGui::BeginPopup("map-layers")) {
    layer_menu(layers);
    ImGui::EndPopup();
  }
  save_if_changed(before, layers);
}
