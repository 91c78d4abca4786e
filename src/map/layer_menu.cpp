/*
 * Draws the map's layer button and its popup menu, and applies presets to the layer switches. The
 * caller owns the MapLayerVisibility; the widgets edit it in place, and layers_button reports
 * whether this frame changed it. The button's count comes from the same switches, so presets and
 * single clicks both show up in it.
 */
#include "map/layer_menu.hpp"


#include <fmt/format.h>
#include <imgui.h>

#include "ui/text_style.hpp"

// Sets six switches and leaves the grid and the detail strength as they were. Topo with the grid
// on therefore counts three layers, not two.
void apply_layer_preset(MapLayerVisibility& layers, LayerPreset preset) {
  struct Switches {
    bool terrain, contours, canopy, rocks, infrastructure, structures;
  };
  // Starts with everything off, so a preset value without a case would switch off all six.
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

// The grid counts too: the All preset gives 6 with the grid off and 7 with it on.
int layers_on(const MapLayerVisibility& l) {
  return int(l.terrain) + int(l.contours) + int(l.grid) + int(l.canopy) + int(l.rocks) +
         int(l.infrastructure) + int(l.structures);
}

std::string layers_button_label(const MapLayerVisibility& layers) {
  return fmt::format("Layers {}", layers_on(layers));
}

namespace {

// Each switch is recorded under its text, so tests can find and click it.
void layer_switch(const char* text, bool& on, const char* tooltip = nullptr) {
  ImGui::Checkbox(text, &on);
  record_item(text, DrawnKind::checkbox);
  if (tooltip) item_tooltip(tooltip);
}

}  // namespace

void layer_menu(MapLayerVisibility& layers) {
  ImGui::Dummy(ImVec2(pt(190.0f), 0.0f));  // the menu is at least this wide
  label("Map layers", {.strong = true});
  space(3.0f);
  layer_switch("Base terrain", layers.terrain);
  layer_switch("Elevation contours", layers.contours, "50 m intervals with a stronger line every 100 m");
  layer_switch("Coordinate grid", layers.grid, "Adaptive metric grid aligned to Gateway world coordinates");
  layer_switch("Tree canopy", layers.canopy);
  layer_switch("Rocks & cliffs", layers.rocks);
  layer_switch("Bridges & infrastructure", layers.infrastructure);
  layer_switch("Structures", layers.structures);
  space(3.0f);
  // AlwaysClamp also covers values typed in after Ctrl+click: entering 5 stores 1.0.
  ImGui::SliderFloat("Detail strength", &layers.detail_opacity, 0.2f, 1.0f, "%.3f",
                     ImGuiSliderFlags_AlwaysClamp);
  ImGui::Separator();
  Row presets{Row::Wrapping{}};
  for (const LayerPresetEntry& entry : layer_presets) {
    const std::string label(entry.label);
    // Each button's size is given before it is drawn, so the row can decide whether it still fits
    // or must wrap.
    presets.place(ImVec2(button_width(label.c_str()), ImGui::GetFontSize()));
    // The checkboxes above are already drawn, so they show the preset from the next frame.
    if (ImGui::SmallButton(label.c_str())) apply_layer_preset(layers, entry.preset);
    record_item(label, DrawnKind::button);
  }
}

bool layers_button(MapLayerVisibility& layers) {
  // Copied before any widget runs, since the menu edits layers directly. Dragging the slider
  // returns true in each frame that moves the value.
  const MapLayerVisibility before = layers;
  const std::string label = layers_button_label(layers);
  // ImGui takes the button's identity from the part after ###, so it stays the same button when
  // the label goes from "Layers 6" to "Layers 7".
  if (ImGui::Button((label + "###map-layers-button").c_str())) ImGui::OpenPopup("map-layers");
  record_item(label, DrawnKind::button);
  item_tooltip("Choose which extracted world details are visible");
  // EndPopup may be called only when BeginPopup returned true.
  if (ImGui::BeginPopup("map-layers")) {
    layer_menu(layers);
    ImGui::EndPopup();
  }
  // The struct's == compares the switches and the opacity as floats.
  return layers != before;
}
