#pragma once
// Painting one frame's ImGui draw data, shared by both window shells: the
// picture is drawn only when it differs from the last one shown, and the
// shell then swaps it to the screen.
#include <cstdint>
#include <optional>

#include "base/clock.hpp"

struct PaintState {
  std::uint64_t last_picture = 0;
  std::optional<Clock::time_point> settle_swap_at;
};

struct PaintTarget {
  int width = 0;  // framebuffer pixels
  int height = 0;
  bool repaint_needed = false;  // the window system asked for a picture
  bool composited = true;       // a compositor may hold back the last picture
};

// The frame's draw data (ImGui::Render has made it) held against the last
// picture shown.
struct FramePicture {
  std::uint64_t hash = 0;
  bool changed = false;  // it differs, or the window system asked for a picture
};
FramePicture frame_picture(const PaintState& state, const PaintTarget& target);

// Paints the draw data into the back buffer when the picture changed or a
// settle swap is due. True when it was painted: the shell swaps it to the
// screen now.
bool paint_picture(PaintState& state, const PaintTarget& target, const FramePicture& picture);

// Hands the renderer's largest texture side to the font atlas's builds (the
// GL context must be current).
void limit_font_atlas_to_renderer();

// Uploads the font atlas to the renderer again, after it was baked anew.
// When the renderer refuses the texture, bakes the atlas again without the
// characters texts added and uploads that (font_fallback.hpp), so text still
// draws. False when the first texture was refused.
bool upload_font_atlas();
