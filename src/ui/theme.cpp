#include "ui/theme.hpp"

#include <array>
#include <cmath>

Rgba to_rgba(const ImVec4& c) {
  const auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  return {channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}

void apply_theme() {
  // Dark theme as the base; everything below replaces its values.
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  ImVec4* colors = style.Colors;
  const auto set = [colors](ImGuiCol id, Rgba c) { colors[id] = to_vec4(c); };

  set(ImGuiCol_Text, theme::text);
  set(ImGuiCol_TextDisabled, theme::weak_foreground);
  set(ImGuiCol_WindowBg, theme::window_fill);
  set(ImGuiCol_PopupBg, theme::window_fill);
  set(ImGuiCol_MenuBarBg, theme::faint_fill);
  set(ImGuiCol_Border, theme::outline);
  set(ImGuiCol_BorderShadow, Rgba{0, 0, 0, 0});  // no shadows

  // Controls: at rest, hovered, pressed.
  for (auto [rest, hovered, active] :
       {std::array{ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive},
        std::array{ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive},
        std::array{ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive},
        std::array{ImGuiCol_Tab, ImGuiCol_TabHovered, ImGuiCol_TabActive}}) {
    set(rest, theme::rest_fill);
    set(hovered, theme::hover_fill);
    set(active, theme::active_fill);
  }
  set(ImGuiCol_TabUnfocused, theme::rest_fill);
  set(ImGuiCol_TabUnfocusedActive, theme::hover_fill);
  set(ImGuiCol_TitleBg, theme::window_fill);
  set(ImGuiCol_TitleBgCollapsed, theme::window_fill);
  set(ImGuiCol_TitleBgActive, Rgba{theme::faint_fill.r, theme::faint_fill.g, theme::faint_fill.b, 230});
  set(ImGuiCol_CheckMark, theme::text);
  set(ImGuiCol_SliderGrab, theme::hover_outline);
  set(ImGuiCol_SliderGrabActive, theme::active_fill);
  set(ImGuiCol_Separator, theme::outline);
  set(ImGuiCol_SeparatorHovered, theme::hover_outline);
  set(ImGuiCol_SeparatorActive, theme::active_outline);
  set(ImGuiCol_ResizeGrip, theme::outline);
  set(ImGuiCol_ResizeGripHovered, theme::hover_outline);
  set(ImGuiCol_ResizeGripActive, theme::active_fill);
  set(ImGuiCol_ScrollbarBg, theme::extreme_fill);
  set(ImGuiCol_ScrollbarGrab, theme::outline);
  set(ImGuiCol_ScrollbarGrabHovered, theme::hover_outline);
  set(ImGuiCol_ScrollbarGrabActive, theme::active_fill);
  set(ImGuiCol_TableHeaderBg, theme::faint_fill);
  set(ImGuiCol_TableBorderStrong, theme::outline);
  set(ImGuiCol_TableBorderLight, theme::outline);
  set(ImGuiCol_TableRowBgAlt, theme::faint_fill);
  set(ImGuiCol_TextSelectedBg, theme::selection_fill);
  set(ImGuiCol_NavHighlight, theme::selection_outline);
  set(ImGuiCol_DragDropTarget, theme::hyperlink);

  // Square corners and 1-point strokes everywhere.
  style.WindowRounding = 0.0f;
  style.ChildRounding = 0.0f;
  style.PopupRounding = 0.0f;
  style.FrameRounding = 0.0f;
  style.GrabRounding = 0.0f;
  style.TabRounding = 0.0f;
  style.ScrollbarRounding = 0.0f;
  style.WindowBorderSize = 1.0f;
  style.ChildBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  style.TabBorderSize = 1.0f;

  style.WindowPadding = ImVec2(theme::window_padding, theme::window_padding);
  style.ItemSpacing = ImVec2(theme::item_spacing_x, theme::item_spacing_y);
  style.FramePadding = ImVec2(theme::button_padding_x, theme::button_padding_y);
}

void outline_last_item_by_state() {
  const bool active = ImGui::IsItemActive();
  if (!active && !ImGui::IsItemHovered()) return;
  const Rgba colour = active ? theme::active_outline : theme::hover_outline;
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                      to_u32(colour), 0.0f, 0, 1.0f);
}
