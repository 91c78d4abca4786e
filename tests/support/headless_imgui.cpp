/*
 * Sets up an ImGui context with a font atlas built in memory and runs frames on it, writing
 * pointer state straight into ImGuiIO. The constructor leaves the context ready for frame(), and
 * click() is made of pointer() and frame() calls, so its body runs three times.
 */
#include "support/headless_imgui.hpp"

#include <cstdint>

#include "ui/font_fallback.hpp"
#include "ui/fonts.hpp"
#include "ui/theme.hpp"

HeadlessImGui::HeadlessImGui(ImVec2 display_size, bool themed, bool overlay_fonts) {
  context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);  // CreateContext keeps an existing current context current
  attach_ui_state(ui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display_size;
  io.DeltaTime = 1.0f / 60.0f;
  if (themed) apply_theme();
  if (overlay_fonts) load_fonts(*io.Fonts, 1.0f);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Asking for the pixels builds the atlas, which NewFrame needs; fonts have to be added before
  // this.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
}

HeadlessImGui::~HeadlessImGui() { ImGui::DestroyContext(context); }

void HeadlessImGui::frame(const std::function<void()>& body) {
  ImGui::SetCurrentContext(context);
  ImGui::NewFrame();
  body();
  ImGui::Render();
}

void HeadlessImGui::pointer(ImVec2 position, bool left_down) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = position;
  io.MouseDown[0] = left_down;
}

void HeadlessImGui::click(ImVec2 position, const std::function<void()>& body) {
  // The first frame lets the item under the pointer become hovered before the press.
  pointer(position, false);
  frame(body);
  pointer(position, true);
  frame(body);
  pointer(position, false);
  frame(body);
}
