#pragma once
// The named colours of the panels (chrome, My Dino, Storage, currency badge).
#include "ui/theme.hpp"

namespace colors {
inline constexpr Rgba accent{199, 146, 75};       // amber
inline constexpr Rgba terracotta{167, 78, 55};
inline constexpr Rgba brick{202, 101, 74};
inline constexpr Rgba problem_text{255, 128, 128};
inline constexpr Rgba white{255, 255, 255};
inline constexpr Rgba badge_fill{0, 0, 0, 210};   // the interact badge; black, so premultiplied = straight
inline constexpr Rgba windowed_background{16, 22, 30};
inline constexpr Rgba health{214, 92, 92};
inline constexpr Rgba stamina{96, 178, 222};
inline constexpr Rgba hunger{196, 160, 96};
inline constexpr Rgba thirst{96, 196, 168};
inline constexpr Rgba bar_track{20, 28, 36};
inline constexpr Rgba badge_frame_stroke{48, 56, 47};
inline constexpr Rgba badge_frame_fill = theme::window_fill;  // shared with the windows
inline constexpr Rgba currency_code_grey{151, 152, 141};
// The foreground of the theme's pressed-widget state.
inline constexpr Rgba strong_text{221, 213, 191};
// Each channel of the theme's text colour halved plus half the dark base
// theme's non-interactive fill (27, 27, 27), both rounded down.
inline constexpr Rgba weak_text{221 / 2 + 27 / 2, 213 / 2 + 27 / 2, 191 / 2 + 27 / 2};
}  // namespace colors
