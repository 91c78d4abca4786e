/*
 * Picks the first atlas font whose configured name contains the wanted fragment, else ImGui's
 * default font, else the atlas's first font.
 */
#include "map/map_fonts.hpp"

#include <cstring>

ImFont* map_font(MapFont which) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const char* wanted = which == MapFont::Mono ? "Mono" : (which == MapFont::Strong ? "Bold" : nullptr);
  if (wanted) {
    for (ImFont* font : atlas->Fonts) {
      if (font->ConfigData && std::strstr(font->ConfigData->Name, wanted)) return font;
    }
  }
  return ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault : atlas->Fonts[0];
}
