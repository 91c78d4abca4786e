#include "panels/chrome.hpp"

#include <imgui.h>

void interact_marking(bool& interactive) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 min(viewport->Pos.x + 2, viewport->Pos.y + 2);
  const ImVec2 max(viewport->Pos.x + viewport->Size.x - 2, viewport->Pos.y + viewport->Size.y - 2);
  draw->AddRect(min, max, IM_COL32(199, 146, 75, 255), 0.0f, 0, 3.0f);
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - 14, viewport->Pos.y + 14),
                          ImGuiCond_Always, ImVec2(1, 0));
  ImGui::Begin("##exit-interact", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings);
  if (ImGui::Button("Exit interact  (Shift+F1)")) interactive = false;
  ImGui::End();
}

bool control_row(bool overlay_mode, bool& panels_visible) {
  if (overlay_mode) return false;
  ImGui::TextDisabled("windowed/debug mode");
  ImGui::SameLine();
  ImGui::TextUnformatted("\u00b7  set OVERLAY_TRANSPARENT=1 for the real click-through overlay  \u00b7");
  ImGui::SameLine();
  if (ImGui::Button(panels_visible ? "Hide [F1]" : "Show [F1]")) panels_visible = !panels_visible;
  ImGui::SameLine();
  return ImGui::Button("Quit");
}

bool quit_overlay_button() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x - 16, viewport->Pos.y + viewport->Size.y - 16),
      ImGuiCond_Always, ImVec2(1, 1));
  ImGui::Begin("##quit-overlay", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings);
  const bool clicked = ImGui::Button("Quit overlay");
  ImGui::End();
  return clicked;
}

void error_line(const std::string& error) {
  ImGui::SetNextWindowPos(ImVec2(12, 460), ImGuiCond_Always);
  ImGui::Begin("##feed-error", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
  ImGui::TextColored(ImVec4(202 / 255.f, 101 / 255.f, 74 / 255.f, 1), "error: %s", error.c_str());
  ImGui::End();
}
