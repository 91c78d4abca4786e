#pragma once
// The overlay's fonts: DejaVu Sans (body, heading, small), Sans Mono and Sans
// Oblique, linked into the executable and baked into the ImGui font atlas at
// the window's content scale, so text keeps its size in points on HiDPI screens.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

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

// The embedded faces, in FontFamily order, with the sizes each is baked at.
struct FontFace {
  FontFamily family;
  std::string_view name;
  std::span<const unsigned char> (*bytes)();
  std::span<const float> sizes;
};
std::span<const FontFace> font_faces();

// One font in the atlas, as load_fonts (font_fallback.hpp) added it.
struct BakedFont {
  ImFont* font = nullptr;
  FontFamily family = FontFamily::sans;
  float points = 0.0f;
};
// The fonts of one context's atlas, in the order they were added, and the
// content scale they were baked at; kept on the context's UiState.
struct FontTable {
  std::vector<BakedFont> fonts;
  float scale = 1.0f;
};

// The scale of the last load_fonts call in the current context (1 before any).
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
