#include "app/frame_paint.hpp"

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "app/draw_data_hash.hpp"

namespace {

// A compositor may keep the picture before the last one of a burst of swaps
// on screen until the next swap comes (mutter on X11 did, for as long as the
// overlay stayed idle): a changed picture is swapped once more on the first
// frame this long after it. Without a compositor the server shows every swap,
// and the extra paint is left out.
constexpr auto settle_swap_delay = std::chrono::milliseconds(100);

}  // namespace

// Most idle frames produce the same picture, and painting it again costs far
// more than the frame itself on software-rendered displays.
bool paint_frame(PaintState& state, const PaintTarget& target,
                 const std::function<void(int width, int height, bool changed)>& before_swap) {
  ImGui::Render();
  const std::uint64_t picture = draw_data_hash(*ImGui::GetDrawData(), target.width, target.height);
  const bool changed = picture != state.last_picture || *target.repaint_needed;
  if (before_swap) before_swap(target.width, target.height, changed);
  const auto now = Clock::now();
  const bool settle = !changed && state.settle_swap_at && now >= *state.settle_swap_at;
  if (!changed && !settle) return false;
  state.settle_swap_at =
      changed && target.composited ? std::optional(now + settle_swap_delay) : std::nullopt;
  state.last_picture = picture;
  *target.repaint_needed = false;
  glViewport(0, 0, target.width, target.height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // fully transparent in both modes
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  target.swap();
  return true;
}

void upload_font_atlas() {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}
