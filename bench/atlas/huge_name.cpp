// The GUI thread's stall on a feed name of all 20,992 CJK unified ideographs
// (U+4E00 to U+9FFF) in the player's heading: the frame that meets the name,
// the atlas rebuild between frames and the font texture's upload, timed on
// the wall clock up to glFinish, as the overlay's loop does them. Prints one
// RESULT line: stall_ms, the atlas size and whether the renderer took it.
// Usage: huge_name_bench [scale]   (needs DISPLAY)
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

std::string every_ideograph() {
  std::string name;
  for (unsigned c = 0x4E00; c <= 0x9FFF; ++c) {
    name += static_cast<char>(0xE0 | (c >> 12));
    name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    name += static_cast<char>(0x80 | (c & 0x3F));
  }
  return name;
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
  const std::string name = every_ideograph();

  const auto start = std::chrono::steady_clock::now();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  ImGui::Begin("My Dino");
  label(name, {.heading = true});
  ImGui::End();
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
      "RESULT scale=%g stall_ms=%.0f rebuilt=%d accepted=%d atlas_w=%d atlas_h=%d max_texture=%d "
      "gl_error=0x%x texture_w=%d\n",
      scale, stall_ms, rebuilt ? 1 : 0, accepted ? 1 : 0, atlas.TexWidth, atlas.TexHeight, max_size,
      error, uploaded_width());
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
