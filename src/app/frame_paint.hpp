#pragma once
// Painting one frame's ImGui draw data, shared by both window shells: the
// picture is drawn and swapped only when it differs from the last one shown.
#include <cstdint>
#include <functional>
#include <optional>

#include "base/clock.hpp"

struct PaintState {
  std::uint64_t last_picture = 0;
  std::optional<Clock::time_point> settle_swap_at;
};

struct PaintTarget {
  int width = 0;  // framebuffer pixels
  int height = 0;
  bool* repaint_needed = nullptr;  // set by the window system; cleared once painted
  bool composited = true;          // a compositor may hold back the last picture
  std::function<void()> swap;
};

// Paints the frame's draw data (ImGui::Render has made it) and swaps when the
// picture changed (or the window system asked for it, or a settle swap is due). before_swap sees every
// frame's draw data with the framebuffer size and whether it changed. True
// when the frame was painted.
bool paint_frame(PaintState& state, const PaintTarget& target,
                 const std::function<void(int width, int height, bool changed)>& before_swap);

// Hands the renderer's largest texture side to the font atlas's builds (the
// GL context must be current).
void limit_font_atlas_to_renderer();

// Uploads the font atlas to the renderer again, after it was baked anew.
// When the renderer refuses the texture, bakes the atlas again without the
// characters texts added and uploads that (font_fallback.hpp), so text still
// draws. False when the first texture was refused.
bool upload_font_atlas();
