#pragma once
// The overlay's one fixed look: a dark, muted green-grey palette with warm
// off-white text, square corners, an amber accent and a terracotta accent for
// pressed controls. Set once on the ImGui context before anything is drawn.
#include <cstdint>

#include <imgui.h>

// An sRGB colour with straight (not premultiplied) alpha.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const Rgba&) const = default;
};

inline ImU32 to_u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 to_vec4(Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
// The nearest Rgba of an ImGui float colour.
Rgba to_rgba(const ImVec4& c);

namespace theme {
inline constexpr Rgba text{221, 213, 191};            // all text that sets no colour of its own
inline constexpr Rgba panel_fill{12, 15, 13};         // full-width panels
inline constexpr Rgba window_fill{18, 22, 18, 214};   // windows: the game stays faintly visible
inline constexpr Rgba faint_fill{25, 29, 24};         // striped rows and similar
inline constexpr Rgba extreme_fill{12, 15, 13};       // text fields, sunken areas
inline constexpr Rgba outline{48, 56, 47};            // window outline, widgets at rest
inline constexpr Rgba weak_foreground{151, 152, 141}; // non-interactive widgets' text and icons
inline constexpr Rgba rest_fill{25, 29, 24};          // controls at rest
inline constexpr Rgba hover_fill{48, 56, 47};
inline constexpr Rgba hover_outline{140, 154, 119};
inline constexpr Rgba active_fill{167, 78, 55};       // pressed or dragged
inline constexpr Rgba active_outline{167, 78, 55};
// (140, 154, 119) at 35 % in linear light is premultiplied (85, 94, 72, 89);
// ImGui blends straight alpha, so this is the straight colour that lands on
// the same result (green clipped at 255).
inline constexpr Rgba selection_fill{243, 255, 206, 89};
inline constexpr Rgba selection_outline{221, 213, 191};
inline constexpr Rgba hyperlink{199, 146, 75};
inline constexpr Rgba warning{199, 146, 75};
inline constexpr Rgba error{202, 101, 74};

inline constexpr float window_padding = 10.0f;
inline constexpr float item_spacing_x = 8.0f;
inline constexpr float item_spacing_y = 6.0f;
inline constexpr float button_padding_x = 10.0f;
inline constexpr float button_padding_y = 5.0f;
}  // namespace theme

// Installs the theme on the current ImGui context's style.
void apply_theme();

// ImGui has one border colour for every widget state; the theme outlines
// hovered and pressed controls in their own colours. Call right after a
// button-like item to draw the outline of its current state.
void outline_last_item_by_state();
