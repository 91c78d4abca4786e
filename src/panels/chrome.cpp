/*
 * Draws the controls and messages around the overlay's windows, anew each frame, and reports
 * clicks through return values and the caller's flags. The buttons and the error line that float
 * over the screen share one pattern: set the next window's position, call begin_floating_area,
 * draw, then ImGui::End. The control row instead goes into whatever window is current, and the
 * border and badge go straight to the foreground draw list.
 */
#include "panels/chrome.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/utf8.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

// The position must be set before this call, because Begin consumes it. The caller ends the area
// with ImGui::End whatever Begin returned.
void begin_floating_area(const char* id, bool takes_input) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));  // exactly the content's size
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav;
  // Without inputs the mouse reaches whatever lies behind the area.
  if (!takes_input) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin(id, nullptr, flags);
  // Begin has already taken these values in, so popping them here keeps them from windows opened
  // inside the area.
  ImGui::PopStyleVar(3);
}

// Acts on the current window, so it belongs between Begin and End. It changes the drawing order,
// not the focus.
void keep_in_front() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()); }

bool interact_marking(bool& interactive, const KeyNames& keys) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 s_min = viewport->Pos;
  const ImVec2 s_max(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
  ImDrawList* draw = ImGui::GetForegroundDrawList();

  // Border just inside the window.
  const float inset = pt(2.0f);
  // The stroke is centred on its path: inset by 2 points and 3 thick, it covers about 0.5 to 3.5
  // points from the edge and is not clipped.
  draw->AddRect(ImVec2(s_min.x + inset, s_min.y + inset), ImVec2(s_max.x - inset, s_max.y - inset),
                to_u32(palette::accent), 0.0f, 0, pt(3.0f));

  // "INTERACT MODE" badge centred 24 points below the top edge.
  const TextStyle badge_style{.monospace = true, .size = 14.0f, .colour = palette::white};
  const char* badge_text = "INTERACT MODE";
  const FontChoice font = find_font(FontFamily::mono, 14.0f);
  const ImVec2 text = text_size(badge_text, badge_style);
  const ImVec2 centre((s_min.x + s_max.x) * 0.5f, s_min.y + pt(24.0f));
  // Half the text plus padding. With pt at scale 1, a text of 100x16 gives halves of 64 and 15, so
  // a badge of 128x30 reaching from 9 to 39 below the top edge.
  const ImVec2 half(text.x * 0.5f + pt(14.0f), text.y * 0.5f + pt(7.0f));
  const ImVec2 b_min(centre.x - half.x, centre.y - half.y);
  const ImVec2 b_max(centre.x + half.x, centre.y + half.y);
  draw->AddRectFilled(b_min, b_max, to_u32(palette::badge_fill), pt(4.0f));
  draw->AddRect(b_min, b_max, to_u32(palette::accent), pt(4.0f), 0, pt(1.0f));
  const ImVec2 text_pos(centre.x - text.x * 0.5f, centre.y - text.y * 0.5f);
  draw->AddText(font.font, font.pixels, text_pos, to_u32(palette::white), badge_text);
  // The recorded box is the whole badge, not just its text.
  if (recording()) {
    record_text({.text = badge_text, .style = badge_style, .colour = palette::white,
                 .kind = DrawnKind::overlay_text, .min = b_min, .max = b_max});
  }

  // The exit button's area hangs from the top-right corner.
  ImGui::SetNextWindowPos(ImVec2(s_max.x - pt(14.0f), s_min.y + pt(14.0f)), ImGuiCond_Always,
                          ImVec2(1, 0));
  // The pivot (1, 0) pins the area's top-right corner, so a longer key name widens it to the left.
  begin_floating_area("##exit-interact", true);
  keep_in_front();
  const std::string exit_text = fmt::format("Exit interact  ({})", keys.interact);
  if (button(exit_text, {.monospace = true, .colour = palette::white}, palette::terracotta))
    interactive = false;
  // Right-aligned under the exit button.
  const float keys_width = button_width("Keys");
  // An auto-sized window's content region comes from its previous size, which can be narrower than
  // the button at first; the maximum keeps the cursor from going negative.
  ImGui::SetCursorPosX(std::max(0.0f, ImGui::GetWindowContentRegionMax().x - keys_width));
  const bool keys_clicked = button("Keys", {.monospace = true, .colour = palette::white}, palette::terracotta);
  ImGui::End();
  return keys_clicked;
}

float control_row_height() { return button_height({}); }

bool control_row(bool overlay_mode, bool& panels_visible, const KeyNames& keys, bool* keys_clicked) {
  if (overlay_mode) return false;
  Row row(control_row_height());
  label("windowed/debug mode", {.weak = true, .italics = true});
  label("\u00b7  set OVERLAY_TRANSPARENT=1 for the real click-through overlay  \u00b7");
  // The caption names what a click will do, and is built before the flip, so it changes on the
  // next frame.
  if (button(fmt::format("{} [{}]", panels_visible ? "Hide" : "Show", keys.toggle))) {
    panels_visible = !panels_visible;
  }
  // A null pointer short-circuits, so the button is not even drawn. The flag is only ever set to
  // true; the caller has to clear it.
  if (keys_clicked != nullptr && button("Keys")) *keys_clicked = true;
  return button("Quit");
}

bool quit_overlay_button() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - pt(16.0f),
                                 viewport->Pos.y + viewport->Size.y - pt(16.0f)),
                          ImGuiCond_Always, ImVec2(1, 1));
  // With the pivot (1, 1) the bottom-right corner stays 16 points from the viewport's edges.
  begin_floating_area("##quit-overlay", true);
  keep_in_front();
  const bool clicked =
      button("Quit overlay", {.monospace = true, .colour = palette::white}, palette::brick);
  ImGui::End();
  return clicked;
}

void error_line(const std::string& error) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  error_line(error, {viewport->Pos.x, viewport->Pos.y},
             {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y});
}

void error_line(const std::string& error, Vec2f area_min, Vec2f area_max) {
  const TextStyle style{.colour = palette::brick};
  // The line keeps the area's edges at least as far off as its left margin:
  // a longer text is cut with an ellipsis, and in an area too low for its
  // place it moves up.
  const float margin = pt(12.0f);
  const float width = std::max(0.0f, area_max.x - area_min.x - 2.0f * margin);
  // At scale 1 with a 16-pixel line, an area 1080 high gives 460, one 300 high gives 300 - 16 - 12
  // = 272, and one 20 high would give -8 and so gets 0.
  const float top = std::max(0.0f, std::min(pt(460.0f), area_max.y - area_min.y - line_height(style) - margin));
  ImGui::SetNextWindowPos(ImVec2(area_min.x + margin, area_min.y + top), ImGuiCond_Always);
  begin_floating_area("##feed-error", false);
  {
    Row row(line_height(style));  // one line, as sent
    // Line breaks and length are dealt with first, so the width is measured on a single bounded
    // line. The "error: " prefix counts towards the character limit.
    label(cut_to_width(single_line("error: " + error, max_error_characters), width, style), style);
  }
  ImGui::End();
}
