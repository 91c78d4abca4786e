/*
 * Holds the fixed table of embedded faces with their sizes and answers which baked font serves a
 * family and size. Walking the table face by face, size by size, gives each baked font a flat
 * index. The index functions need only that table, while find_font, ui_scale and loaded_font_scale
 * read the current context's font table. Both lookups take the nearest size, so they agree only
 * while the fonts are added in table order.
 */
#include "ui/fonts.hpp"

#include <array>
#include <cmath>

#include "embedded/dejavu_sans.hpp"
#include "embedded/dejavu_sans_mono.hpp"
#include "embedded/dejavu_sans_oblique.hpp"
#include "ui/ui_state.hpp"

namespace {

constexpr std::array<ImWchar, 9> glyph_ranges{0x0020, 0x00FF,  // Latin-1: ¤ · × among them
                                              0x2014, 0x2014,  // — em dash
                                              0x2026, 0x2026,  // … ellipsis
                                              0x2212, 0x2212,  // − minus sign
                                              0};

constexpr std::array<float, 3> sans_sizes{body_points, heading_points, small_points};
// Besides the standard size, the sizes the panels ask for (badge, link code, labels).
constexpr std::array<float, 5> mono_sizes{monospace_points, 9.0f, 14.0f, 16.0f, 22.0f};
constexpr std::array<float, 1> oblique_sizes{body_points};

// Reordering faces or sizes renumbers the fonts: sans takes 0 to 2, mono 3 to 7, oblique 8.
const std::array<FontFace, 3> faces{{
    {FontFamily::sans, "sans", dejavu_sans_bytes, sans_sizes},
    {FontFamily::mono, "mono", dejavu_sans_mono_bytes, mono_sizes},
    {FontFamily::oblique, "oblique", dejavu_sans_oblique_bytes, oblique_sizes},
}};

// DejaVu Sans at body size, which stands in for a family the atlas lacks.
const BakedFont* sans_body(const FontTable& table) {
  for (const BakedFont& baked : table.fonts) {
    if (baked.family == FontFamily::sans && baked.points == body_points) return &baked;
  }
  return nullptr;
}

}  // namespace

std::span<const ImWchar> overlay_glyph_ranges() { return glyph_ranges; }

std::span<const FontFace> font_faces() { return faces; }

float loaded_font_scale() { return ui_state().fonts.scale; }

std::size_t baked_font_count() {
  std::size_t n = 0;
  for (const FontFace& face : faces) n += face.sizes.size();
  return n;
}

// Subtracts each face's size count until the rest fits: 6 leaves 3 after sans, so it is mono. An
// index past the end gives sans.
FontFamily baked_font_family(std::size_t font) {
  for (const FontFace& face : faces) {
    if (font < face.sizes.size()) return face.family;
    font -= face.sizes.size();
  }
  return FontFamily::sans;
}

std::size_t baked_font_index(FontFamily family, float points) {
  std::size_t first = 0;
  for (const FontFace& face : faces) {
    if (face.family == family) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < face.sizes.size(); ++i) {
        // The strict comparison keeps the earlier size on a tie: mono at 15 is one point from both
        // 14 and 16 and takes 14, index 3 + 2 = 5.
        if (std::fabs(face.sizes[i] - points) < std::fabs(face.sizes[best] - points)) best = i;
      }
      return first + best;
    }
    first += face.sizes.size();
  }
  return 0;
}

FontChoice find_font(FontFamily family, float points) {
  const FontTable& table = ui_state().fonts;
  const BakedFont* best = nullptr;
  for (const BakedFont& baked : table.fonts) {
    if (baked.family == family &&
        (best == nullptr || std::fabs(baked.points - points) < std::fabs(best->points - points))) {
      best = &baked;
    }
  }
  if (best == nullptr) best = sans_body(table);
  if (best == nullptr) {
    // Here the points are returned as pixels, unscaled; without a FontDefault the atlas must hold
    // at least one font.
    const ImGuiIO& io = ImGui::GetIO();
    ImFont* fallback = io.FontDefault ? io.FontDefault : io.Fonts->Fonts[0];
    return {fallback, points};
  }
  // The baked size already carries the content scale.
  return {best->font, best->font->FontSize * points / best->points};
}

float ui_scale() {
  const BakedFont* body = sans_body(ui_state().fonts);
  return body ? body->font->FontSize / body_points : 1.0f;
}
