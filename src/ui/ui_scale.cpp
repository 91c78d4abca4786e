/*
 * Resets the style, applies and scales the theme, then rebuilds the font atlas; a change of scale
 * also moves and resizes the windows by the same ratio.
 */
#include "ui/ui_scale.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/font_fallback.hpp"
#include "ui/fonts.hpp"
#include "ui/theme.hpp"

void bake_ui(float scale) {
  if (!(scale > 0.0f)) scale = 1.0f;
  ImGuiStyle& style = ImGui::GetStyle();
  // ScaleAllSizes multiplies what it finds, so without this reset a second bake would compound the
  // scale of sizes apply_theme leaves alone.
  style = ImGuiStyle();
  apply_theme();
  if (scale != 1.0f) style.ScaleAllSizes(scale);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  load_fonts(atlas, scale);
  build_font_atlas(atlas);
}

void rescale_ui(float from, float to) {
  if (!(from > 0.0f) || !(to > 0.0f)) return;
  bake_ui(to);
  const float ratio = to / from;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    window->Pos = ImVec2(window->Pos.x * ratio, window->Pos.y * ratio);
    window->SizeFull = ImVec2(window->SizeFull.x * ratio, window->SizeFull.y * ratio);
    window->Size = window->SizeFull;
  }
}
