#include "ui/fonts.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "embedded/dejavu_sans.hpp"
#include "embedded/dejavu_sans_mono.hpp"
#include "embedded/dejavu_sans_oblique.hpp"
#include "ui/font_fallback.hpp"

namespace {

constexpr std::array<ImWchar, 9> glyph_ranges{0x0020, 0x00FF,  // Latin-1: ¤ · × among them
                                              0x2014, 0x2014,  // — em dash
                                              0x2026, 0x2026,  // … ellipsis
                                              0x2212, 0x2212,  // − minus sign
                                              0};

struct Face {
  FontFamily family;
  std::string_view name;  // atlas names are "overlay <name> <points>"
  std::span<const unsigned char> (*bytes)();
  std::span<const float> sizes;
};

constexpr std::array<float, 3> sans_sizes{body_points, heading_points, small_points};
// Besides the standard size, the sizes the panels ask for (badge, link code, labels).
constexpr std::array<float, 5> mono_sizes{monospace_points, 9.0f, 14.0f, 16.0f, 22.0f};
constexpr std::array<float, 1> oblique_sizes{body_points};

const std::array<Face, 3> faces{{
    {FontFamily::sans, "sans", dejavu_sans_bytes, sans_sizes},
    {FontFamily::mono, "mono", dejavu_sans_mono_bytes, mono_sizes},
    {FontFamily::oblique, "oblique", dejavu_sans_oblique_bytes, oblique_sizes},
}};

struct Parsed {
  FontFamily family;
  float points;
};

// Reads back the family and size an atlas font was added with.
std::optional<Parsed> parse_name(const ImFont* font) {
  if (font->ConfigData == nullptr) return std::nullopt;
  std::string_view name = font->ConfigData->Name;
  constexpr std::string_view prefix = "overlay ";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  for (const Face& face : faces) {
    if (!name.starts_with(face.name) || name.size() <= face.name.size() ||
        name[face.name.size()] != ' ')
      continue;
    const std::string_view number = name.substr(face.name.size() + 1);
    float points = 0.0f;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), points);
    if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return Parsed{face.family, points};
  }
  return std::nullopt;
}

float last_scale = 1.0f;

}  // namespace

std::span<const ImWchar> overlay_glyph_ranges() { return glyph_ranges; }

float loaded_font_scale() { return last_scale; }

std::size_t baked_font_count() {
  std::size_t n = 0;
  for (const Face& face : faces) n += face.sizes.size();
  return n;
}

FontFamily baked_font_family(std::size_t font) {
  for (const Face& face : faces) {
    if (font < face.sizes.size()) return face.family;
    font -= face.sizes.size();
  }
  return FontFamily::sans;
}

std::size_t baked_font_index(FontFamily family, float points) {
  std::size_t first = 0;
  for (const Face& face : faces) {
    if (face.family == family) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < face.sizes.size(); ++i) {
        if (std::fabs(face.sizes[i] - points) < std::fabs(face.sizes[best] - points)) best = i;
      }
      return first + best;
    }
    first += face.sizes.size();
  }
  return 0;
}

void load_fonts(ImFontAtlas& atlas, float scale) {
  if (!(scale > 0.0f)) scale = 1.0f;
  last_scale = scale;
  std::size_t font = 0;
  for (const Face& face : faces) {
    for (float points : face.sizes) {
      ImFontConfig config;
      config.FontDataOwnedByAtlas = false;  // the bytes live in the executable
      std::snprintf(config.Name, sizeof config.Name, "overlay %.*s %g",
                    static_cast<int>(face.name.size()), face.name.data(), points);
      const std::span<const unsigned char> bytes = face.bytes();
      const float pixels = std::round(points * scale);
      // ImGui takes a non-const pointer but never writes when it does not own the data.
      atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()), pixels, &config,
                                 font_glyph_ranges(font));
      add_font_fallbacks(atlas, font, pixels);  // characters added since start-up
      ++font;
    }
  }
}

FontChoice find_font(FontFamily family, float points) {
  const ImGuiIO& io = ImGui::GetIO();
  ImFont* best = nullptr;
  float best_distance = 0.0f;
  float best_points = 0.0f;
  ImFont* sans_fallback = nullptr;
  float sans_fallback_points = 0.0f;
  for (ImFont* font : io.Fonts->Fonts) {
    const std::optional<Parsed> parsed = parse_name(font);
    if (!parsed) continue;
    const float distance = std::fabs(parsed->points - points);
    if (parsed->family == family && (best == nullptr || distance < best_distance)) {
      best = font;
      best_distance = distance;
      best_points = parsed->points;
    }
    if (parsed->family == FontFamily::sans && parsed->points == body_points) {
      sans_fallback = font;
      sans_fallback_points = parsed->points;
    }
  }
  if (best == nullptr && sans_fallback != nullptr) {
    best = sans_fallback;
    best_points = sans_fallback_points;
  }
  if (best == nullptr) {
    ImFont* fallback = io.FontDefault ? io.FontDefault : io.Fonts->Fonts[0];
    return {fallback, points};
  }
  // The baked size already carries the content scale.
  return {best, best->FontSize * points / best_points};
}

float ui_scale() {
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    const std::optional<Parsed> parsed = parse_name(font);
    if (parsed && parsed->family == FontFamily::sans && parsed->points == body_points)
      return font->FontSize / body_points;
  }
  return 1.0f;
}
