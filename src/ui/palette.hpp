#pragma once
// Every colour the overlay draws with, each value named once: a dark, muted
// green-grey theme with warm off-white text, an amber accent and a terracotta
// accent for pressed controls, plus the panels' own colours. A name that
// gives an existing colour another role refers to it.
#include <cmath>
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
inline Rgba to_rgba(const ImVec4& c) {
  const auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  return {channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}
// The same colour at another opacity.
constexpr Rgba with_alpha(Rgba c, std::uint8_t alpha) {
  c.a = alpha;
  return c;
}

namespace palette {
// The theme: ImGui's style colours (theme.cpp).
inline constexpr Rgba text{221, 213, 191};            // all text that sets no colour of its own
inline constexpr Rgba window_fill{18, 22, 18, 214};   // windows: the game stays faintly visible
inline constexpr Rgba faint_fill{25, 29, 24};         // striped rows and similar
inline constexpr Rgba extreme_fill{12, 15, 13};       // text fields, sunken areas
inline constexpr Rgba outline{48, 56, 47};            // window outline, widgets at rest
inline constexpr Rgba weak_foreground{151, 152, 141}; // non-interactive widgets' text and icons
inline constexpr Rgba rest_fill = faint_fill;         // controls at rest
inline constexpr Rgba hover_fill = outline;
inline constexpr Rgba hover_outline{140, 154, 119};
inline constexpr Rgba active_fill{167, 78, 55};       // pressed or dragged: terracotta
inline constexpr Rgba active_outline = active_fill;
inline constexpr Rgba title_fill_active = with_alpha(faint_fill, 230);
// (140, 154, 119) at 35 % in linear light is premultiplied (85, 94, 72, 89);
// ImGui blends straight alpha, so this is the straight colour that lands on
// the same result (green clipped at 255).
inline constexpr Rgba selection_fill{243, 255, 206, 89};
inline constexpr Rgba selection_outline = text;
inline constexpr Rgba accent{199, 146, 75};           // amber
inline constexpr Rgba hyperlink = accent;

// Plain colours.
inline constexpr Rgba white{255, 255, 255};
inline constexpr Rgba black{0, 0, 0};
inline constexpr Rgba transparent = with_alpha(black, 0);

// The panels (chrome, My Dino, Storage, currency badge) and the map.
inline constexpr Rgba terracotta = active_fill;
inline constexpr Rgba brick{202, 101, 74};
inline constexpr Rgba problem_text{255, 128, 128};
inline constexpr Rgba badge_fill = with_alpha(black, 210);  // the interact badge; black, so premultiplied = straight
inline constexpr Rgba windowed_background{16, 22, 30};
inline constexpr Rgba map_background{14, 22, 30};
inline constexpr Rgba scale_bar_fill = with_alpha(black, 160);
// Round the map's marker labels: dark enough beside every stroke that white
// text reads over the lightest terrain, soft at its outer edge.
inline constexpr Rgba label_halo = with_alpha(black, 230);
inline constexpr Rgba health{214, 92, 92};
inline constexpr Rgba stamina{96, 178, 222};
inline constexpr Rgba hunger{196, 160, 96};
inline constexpr Rgba thirst{96, 196, 168};
inline constexpr Rgba bar_track{20, 28, 36};
inline constexpr Rgba badge_frame_stroke = outline;
inline constexpr Rgba badge_frame_fill = window_fill;  // shared with the windows
inline constexpr Rgba currency_code_grey = weak_foreground;
// The foreground of the theme's pressed-widget state.
inline constexpr Rgba strong_text = text;
// Each channel of the theme's text colour halved plus half the dark base
// theme's non-interactive fill (27, 27, 27), both rounded down.
inline constexpr Rgba weak_text{221 / 2 + 27 / 2, 213 / 2 + 27 / 2, 191 / 2 + 27 / 2};
}  // namespace palette
