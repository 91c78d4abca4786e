/*
 * Keeps a context's UiState reachable through io.UserData, as a plain pointer that owns nothing.
 */
#include "ui/ui_state.hpp"

#include <imgui.h>

void attach_ui_state(UiState& state) { ImGui::GetIO().UserData = &state; }

UiState& ui_state() {
  void* attached = ImGui::GetIO().UserData;
  IM_ASSERT(attached != nullptr && "attach_ui_state before the first frame");
  return *static_cast<UiState*>(attached);
}
