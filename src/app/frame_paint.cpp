#include "app/frame_paint.hpp"

#include <cstdint>

#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "app/draw_data_hash.hpp"
#include "ui/font_fallback.hpp"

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
FramePicture frame_picture(const PaintState& state, const PaintTarget& target) {
  const std::uint64_t hash = draw_data_hash(*ImGui::GetDrawData(), target.width, target.height);
  return {.hash = hash, .changed = hash != state.last_picture || target.repaint_needed};
}

bool paint_picture(PaintState& state, const PaintTarget& target, const FramePicture& picture) {
  const auto now = Clock::now();
  const bool settle = !picture.changed && state.settle_swap_at && now >= *state.settle_swap_at;
  if (!picture.changed && !settle) return false;
  state.settle_swap_at =
      picture.changed && target.composited ? std::optional(now + settle_swap_delay) : std::nullopt;
  state.last_picture = picture.hash;
  glViewport(0, 0, target.width, target.height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // fully transparent in both modes
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  return true;
}

namespace {

// Uploads the atlas; true when the GL holds a texture of its size. The
// renderer's own upload checks nothing: a texture beyond the GL's limit is
// left empty and every text draws as nothing.
bool upload_checked() {
  while (glGetError() != GL_NO_ERROR) {
  }
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  bool ok = glGetError() == GL_NO_ERROR;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID)));
  GLint width = 0;
  GLint height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  ok = ok && width == atlas.TexWidth && height == atlas.TexHeight;
  while (glGetError() != GL_NO_ERROR) {
  }
  return ok;
}

}  // namespace

void limit_font_atlas_to_renderer() {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  set_atlas_size_limit(largest);
}

bool upload_font_atlas() {
  if (upload_checked()) return true;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  drop_added_glyphs(atlas, atlas.TexWidth, atlas.TexHeight);
  upload_checked();
  return false;
}
