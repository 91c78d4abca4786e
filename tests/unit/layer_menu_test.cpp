// Layer presets, the "Layers N" counter and the save-on-change rule.
#include <gtest/gtest.h>

#include <cstdlib>

#include "map/layer_menu.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"

namespace {

TEST(LayerMenu, PresetsAndCounter) {
  struct Case {
    LayerPreset preset;
    bool grid;
    const char* label;
    bool terrain, contours, canopy, rocks, infrastructure, structures;
  };
  const Case cases[] = {
      {LayerPreset::All, false, "Layers 6", true, true, true, true, true, true},
      {LayerPreset::All, true, "Layers 7", true, true, true, true, true, true},
      {LayerPreset::MapOnly, false, "Layers 1", true, false, false, false, false, false},
      {LayerPreset::Topo, true, "Layers 3", true, true, false, false, false, false},
      {LayerPreset::Landmarks, false, "Layers 3", true, false, false, false, true, true},
      {LayerPreset::Nature, false, "Layers 3", true, false, true, true, false, false},
      {LayerPreset::DetailsOnly, false, "Layers 5", false, true, true, true, true, true},
  };
  EXPECT_EQ(layers_button_label(MapLayerVisibility{}), "Layers 5");
  for (const Case& c : cases) {
    MapLayerVisibility layers;
    layers.grid = c.grid;
    layers.detail_opacity = 0.4f;
    apply_layer_preset(layers, c.preset);
    EXPECT_EQ(layers_button_label(layers), c.label);
    EXPECT_EQ(layers.terrain, c.terrain);
    EXPECT_EQ(layers.contours, c.contours);
    EXPECT_EQ(layers.canopy, c.canopy);
    EXPECT_EQ(layers.rocks, c.rocks);
    EXPECT_EQ(layers.infrastructure, c.infrastructure);
    EXPECT_EQ(layers.structures, c.structures);
    EXPECT_EQ(layers.grid, c.grid);  // presets leave the grid and the strength alone
    EXPECT_EQ(layers.detail_opacity, 0.4f);
  }
}

TEST(LayerMenu, SavesOnlyWhenSomethingChanged) {
  TempDir dir;
  setenv("APPDATA", dir.path.c_str(), 1);
  const auto file = dir.path / "The Tarnwick" / "Overlay" / "overlay-settings.json";
  MapLayerVisibility before;
  MapLayerVisibility same = before;
  apply_layer_preset(same, LayerPreset::Landmarks);
  apply_layer_preset(same, LayerPreset::All);
  apply_layer_preset(same, LayerPreset::Nature);
  same = before;
  EXPECT_EQ(save_if_changed(before, same), "");
  EXPECT_FALSE(std::filesystem::exists(file));

  MapLayerVisibility after = before;
  after.grid = true;
  EXPECT_EQ(save_if_changed(before, after), "");
  EXPECT_EQ(load_map_layers(), after);
  after.grid = false;
  EXPECT_EQ(save_if_changed(MapLayerVisibility{.grid = true}, after), "");
  EXPECT_EQ(load_map_layers(), before);

  unsetenv("APPDATA");
  const ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(save_if_changed(before, MapLayerVisibility{.detail_opacity = 0.5f}),
            "[settings] could not save map layers: APPDATA is unavailable\n");
}

}  // namespace
