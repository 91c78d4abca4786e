#pragma once
// The overlay's fonts: DejaVu Sans (body, heading, small), Sans Mono and Sans
// Oblique, linked into the executable and baked into the ImGui font atlas at
// the window's content scale, so text keeps its size in points on HiDPI screens.
#include <cstddef>
#include <span>

#include <imgui.h>

enum class FontFamily { sans, mono, oblique };

// Text sizes in points of the standard styles.
inline constexpr float body_points = 13.0f;
inline constexpr float heading_points = 18.0f;
inline constexpr float small_points = 10.0f;
inline constexpr float monospace_points = 13.0f;

// The glyphs every face is baked with: Latin-1 (¤ · × among them) plus — … −.
// Other characters join as texts use them (font_fallback.hpp).
std::span<const ImWchar> overlay_glyph_ranges();

// Adds every face and size to the atlas (DejaVu Sans at body size first, so
// it is the default font), with the characters added so far; the caller
// builds the atlas. scale is the window's content scale (1 on ordinary screens).
void load_fonts(ImFontAtlas& atlas, float scale);

// The scale of the last load_fonts call (1 before any).
float loaded_font_scale();

// The fonts load_fonts adds, by index in its order: each face at each of its
// sizes. A text in a family and size draws with the nearest baked size of
// its family, as find_font picks it.
std::size_t baked_font_count();
FontFamily baked_font_family(std::size_t font);
std::size_t baked_font_index(FontFamily family, float points);

struct FontChoice {
  ImFont* font = nullptr;  // to push
  float pixels = 0.0f;     // the text height wanted, in pixels
};

// The baked font of the current context nearest to the wanted family and size;
// without overlay fonts in the atlas (some tests), ImGui's default font.
FontChoice find_font(FontFamily family, float points);

// Pixels per point of the loaded fonts (1 without overlay fonts).
float ui_scale();
