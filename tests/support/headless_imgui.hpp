#pragma once
// A Dear ImGui context without a window or renderer: the font atlas is built,
// DisplaySize set, and frames run NewFrame -> body -> Render. Panel tests
// assert on what the panels recorded or put into the draw lists.
#include <functional>

#include <imgui.h>

#include "ui/text_style.hpp"

struct HeadlessImGui {
  // overlay_fonts: the program's own fonts (as the real window loads them at
  // content scale 1) instead of ImGui's built-in one, so text measures as it will.
  explicit HeadlessImGui(ImVec2 display_size = ImVec2(1280, 720), bool themed = true,
                         bool overlay_fonts = false);
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame around body.
  void frame(const std::function<void()>& body);

  // Moves the pointer (the next frame sees it).
  void pointer(ImVec2 position, bool left_down = false);

  // Press and release the left button at position over three frames, running body each time.
  void click(ImVec2 position, const std::function<void()>& body);

  UiState ui;
  ImGuiContext* context = nullptr;
};
