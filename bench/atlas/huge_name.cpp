// The GUI thread's stall on texts of CJK ideographs: the frame that meets
// them, the atlas rebuild between frames and the font texture's upload, timed
// on the wall clock up to glFinish, as the overlay's loop does them. Prints
// one RESULT line: stall_ms, the atlas size and whether the renderer took it.
//   name:  one name of all 20,992 CJK unified ideographs (U+4E00 to U+9FFF)
//          in the player's heading;
//   party: the most the feed reader lets through (names cut to 128 bytes,
//          species to 64, 100 party members and vault slots), all different:
//          a 42-ideograph heading, 100 party labels of 42 on the map and 100
//          vault species of 21, 6,342 ideographs in all.
// Usage: huge_name_bench [scale] [name|party]   (needs DISPLAY)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/frame_paint.hpp"
#include "ui/font_fallback.hpp"
#include "ui/text_style.hpp"
#include "ui/ui_scale.hpp"

namespace {

// count ideographs from `next` on.
std::string ideographs(unsigned& next, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count && next <= 0x9FFF; ++i, ++next) {
    text += static_cast<char>(0xE0 | (next >> 12));
    text += static_cast<char>(0x80 | ((next >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (next & 0x3F));
  }
  return text;
}

void draw_texts(bool party) {
  unsigned next = 0x4E00;
  ImGui::Begin("My Dino");
  if (!party) {
    label(ideographs(next, 20992), {.heading = true});
    ImGui::End();
    return;
  }
  label(ideographs(next, 42), {.heading = true});
  ImGui::End();
  ImGui::Begin("Map");
  for (int i = 0; i < 100; ++i) label(ideographs(next, 42), {.size = 11.0f});
  ImGui::End();
  ImGui::Begin("Storage");
  for (int i = 0; i < 100; ++i) label(ideographs(next, 21));
  ImGui::End();
}

// The width of the bound font texture as the GL holds it (0 when the upload failed).
GLint uploaded_width() {
  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(ImGui::GetIO().Fonts->TexID)));
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  return width;
}

}  // namespace

int main(int argc, char** argv) {
  const float scale = argc > 1 ? std::strtof(argv[1], nullptr) : 1.0f;
  const bool party = argc > 2 && std::string(argv[2]) == "party";
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(640, 480, "huge name", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  ImGui::CreateContext();
  UiState ui;
  attach_ui_state(ui);
  ImGui::GetIO().IniFilename = nullptr;
  limit_font_atlas_to_renderer();
  bake_ui(scale);
  ImGui_ImplGlfw_InitForOpenGL(window, false);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);

  const auto start = std::chrono::steady_clock::now();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  draw_texts(party);
  ImGui::Render();
  while (glGetError() != GL_NO_ERROR) {
  }
  bool rebuilt = false;
  bool accepted = true;
  if (extend_atlas_if_needed(*ImGui::GetIO().Fonts)) {
    accepted = upload_font_atlas();
    rebuilt = true;
  }
  glFinish();
  const double stall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const GLenum error = glGetError();
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  std::printf(
      "RESULT texts=%s scale=%g stall_ms=%.0f rebuilt=%d accepted=%d atlas_w=%d atlas_h=%d max_texture=%d "
      "gl_error=0x%x texture_w=%d\n",
      party ? "party" : "name", scale, stall_ms, rebuilt ? 1 : 0, accepted ? 1 : 0, atlas.TexWidth, atlas.TexHeight, max_size,
      error, uploaded_width());
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
