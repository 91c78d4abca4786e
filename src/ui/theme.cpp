/*
 * Writes the overlay's fixed colours, corners, strokes and spacing into the current ImGui
 * context's style, and draws the outline that tells a hovered or pressed control from one at rest.
 * apply_theme assigns unscaled sizes, so bake_ui calls it on a fresh style and scales afterwards.
 * outline_last_item_by_state runs while drawing, as button does right after ImGui::Button, because
 * it reads the state and rectangle of the last item submitted.
 */
#include "ui/theme.hpp"

#include <array>

#include <imgui.h>

#include "ui/palette.hpp"

// StyleColorsDark sets colours only, so a size not assigned here keeps whatever the style held
// before the call.
void apply_theme() {
  // Dark theme as the base; everything below replaces its values.
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  ImVec4* colors = style.Colors;
  const auto set = [colors](ImGuiCol id, Rgba c) { colors[id] = to_vec4(c); };

  set(ImGuiCol_Text, palette::text);
  set(ImGuiCol_TextDisabled, palette::weak_foreground);
  set(ImGuiCol_WindowBg, palette::window_fill);
  set(ImGuiCol_PopupBg, palette::window_fill);
  set(ImGuiCol_MenuBarBg, palette::faint_fill);
  set(ImGuiCol_Border, palette::outline);
  set(ImGuiCol_BorderShadow, palette::transparent);  // no shadows

  // Controls: at rest, hovered, pressed.
  for (auto [rest, hovered, active] :
       {std::array{ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive},
        std::array{ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive},
        std::array{ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive},
        std::array{ImGuiCol_Tab, ImGuiCol_TabHovered, ImGuiCol_TabActive}}) {
    set(rest, palette::rest_fill);
    set(hovered, palette::hover_fill);
    set(active, palette::active_fill);
  }
  set(ImGuiCol_TabUnfocused, palette::rest_fill);
  set(ImGuiCol_TabUnfocusedActive, palette::hover_fill);
  set(ImGuiCol_TitleBg, palette::window_fill);
  set(ImGuiCol_TitleBgCollapsed, palette::window_fill);
  set(ImGuiCol_TitleBgActive, palette::title_fill_active);
  set(ImGuiCol_CheckMark, palette::text);
  set(ImGuiCol_SliderGrab, palette::hover_outline);
  set(ImGuiCol_SliderGrabActive, palette::active_fill);
  set(ImGuiCol_Separator, palette::outline);
  set(ImGuiCol_SeparatorHovered, palette::hover_outline);
  set(ImGuiCol_SeparatorActive, palette::active_outline);
  set(ImGuiCol_ResizeGrip, palette::outline);
  set(ImGuiCol_ResizeGripHovered, palette::hover_outline);
  set(ImGuiCol_ResizeGripActive, palette::active_fill);
  set(ImGuiCol_ScrollbarBg, palette::extreme_fill);
  set(ImGuiCol_ScrollbarGrab, palette::outline);
  set(ImGuiCol_ScrollbarGrabHovered, palette::hover_outline);
  set(ImGuiCol_ScrollbarGrabActive, palette::active_fill);
  set(ImGuiCol_TableHeaderBg, palette::faint_fill);
  set(ImGuiCol_TableBorderStrong, palette::outline);
  set(ImGuiCol_TableBorderLight, palette::outline);
  set(ImGuiCol_TableRowBgAlt, palette::faint_fill);
  set(ImGuiCol_TextSelectedBg, palette::selection_fill);
  set(ImGuiCol_NavHighlight, palette::selection_outline);
  set(ImGuiCol_DragDropTarget, palette::hyperlink);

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

  // Sizes at scale 1: bake_ui has ScaleAllSizes multiply them later, so a padding of 10 becomes 20
  // at scale 2.
  style.WindowPadding = ImVec2(theme::window_padding, theme::window_padding);
  style.ItemSpacing = ImVec2(theme::item_spacing_x, theme::item_spacing_y);
  // button_height and button_width count this padding on both sides: at scale 1 a button is 20
  // wider and 10 taller than its text.
  style.FramePadding = ImVec2(theme::button_padding_x, theme::button_padding_y);
}

void outline_last_item_by_state() {
  const bool active = ImGui::IsItemActive();
  if (!active && !ImGui::IsItemHovered()) return;
  // A pressed item is usually hovered too, so active is tested first and its colour wins.
  const Rgba colour = active ? palette::active_outline : palette::hover_outline;
  // Drawn after the item, so it lies over the border ImGui gave it; the zero rounding matches
  // FrameRounding.
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                      to_u32(colour), 0.0f, 0, 1.0f);
}
