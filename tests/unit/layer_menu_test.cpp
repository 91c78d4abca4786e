// Layer presets, the "Layers N" counter, what counts as a change, and saving the choice.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <imgui_internal.h>

#include "map/layer_menu.hpp"
#include "support/headless_imgui.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "ui/text_style.hpp"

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

TEST(LayerMenu, SavesTheChoiceAndReportsAFailure) {
  TempDir dir;
  const ScopedEnv appdata("APPDATA", dir.path.string());
  MapLayerVisibility after;
  after.grid = true;
  EXPECT_EQ(save_layer_choice(after), "");
  EXPECT_EQ(load_map_layers(), after);
  after.grid = false;
  EXPECT_EQ(save_layer_choice(after), "");
  EXPECT_EQ(load_map_layers(), MapLayerVisibility{});

  const ScopedEnv no_appdata("APPDATA", std::nullopt);
  const ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(save_layer_choice(MapLayerVisibility{.detail_opacity = 0.5f}),
            "[settings] could not save map layers: APPDATA is unavailable\n");
}

// The button says the choice changed on the frame a switch or a preset
// changed it, and never for a click that leaves it as it was.
TEST(LayerMenu, ButtonReportsOnlyRealChanges) {
  HeadlessImGui gui(ImVec2(1280, 720), true, true);
  MapLayerVisibility layers;
  int changes = 0;
  DrawRecorder drawn;
  const auto body = [&] {
    drawn = {};
    RecordDrawing recording(drawn);
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    changes += layers_button(layers) ? 1 : 0;
    ImGui::End();
  };
  const auto click = [&](std::string_view text) {
    for (int i = 0; i < 2; ++i) gui.frame(body);
    const DrawnText* item = drawn.find(text);
    ASSERT_NE(item, nullptr) << text;
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), body);
  };
  click("Layers 5");
  EXPECT_EQ(changes, 0);  // opening the menu changes nothing
  click("Coordinate grid");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(layers.grid);
  click("Nature");
  EXPECT_EQ(changes, 2);
  click("Nature");  // already so
  EXPECT_EQ(changes, 2);
  for (int i = 0; i < 3; ++i) gui.frame(body);
  EXPECT_EQ(changes, 2);
  MapLayerVisibility nature{.grid = true};
  apply_layer_preset(nature, LayerPreset::Nature);
  EXPECT_EQ(layers, nature);
}

}  // namespace

// The layers button's tooltip stays where it first appeared while the pointer
// moves over the button (every move would otherwise repaint the overlay), below
// the button, or above it when the button sits at the screen's bottom.
TEST(LayerMenu, TooltipStaysPutWhileThePointerMoves) {
  for (const float button_y : {40.0f, 690.0f}) {
    HeadlessImGui gui(ImVec2(1280, 720));
    ImVec2 button_min, button_max;
    MapLayerVisibility layers;
    const auto body = [&] {
      ImGui::SetNextWindowPos(ImVec2(1200, button_y - 8));
      ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
      layers_button(layers);
      button_min = ImGui::GetItemRectMin();
      button_max = ImGui::GetItemRectMax();
      ImGui::End();
    };
    gui.frame(body);
    std::vector<ImVec2> places;
    for (const float dx : {3.0f, 12.0f, 25.0f}) {
      gui.pointer(ImVec2(button_min.x + dx, (button_min.y + button_max.y) / 2));
      gui.frame(body);
      gui.frame(body);
      const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
      ASSERT_NE(tip, nullptr);
      ASSERT_TRUE(tip->Active) << "no tooltip at +" << dx;
      places.push_back(tip->Pos);
      // On screen whole.
      EXPECT_GE(tip->Pos.x, 0.0f);
      EXPECT_LE(tip->Pos.x + tip->Size.x, 1280.0f);
      EXPECT_LE(tip->Pos.y + tip->Size.y, 720.0f);
      if (button_y < 360) EXPECT_GE(tip->Pos.y, button_max.y);
      else EXPECT_LE(tip->Pos.y + tip->Size.y, button_min.y);
    }
    EXPECT_EQ(places[0].x, places[2].x);
    EXPECT_EQ(places[0].y, places[2].y);
  }
}
