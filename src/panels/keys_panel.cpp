/*
 * Draws one row per configurable action and returns what was clicked in this frame. Nothing is
 * kept between frames: the caller acts on the requests and passes the resulting capture state and
 * notes back in the next view.
 */
#include "panels/keys_panel.hpp"

#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "ui/palette.hpp"
#include "ui/text_style.hpp"

KeysPanelRequests keys_panel(const KeysPanelView& view) {
  KeysPanelRequests requests;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Held to the right edge under the "Keys" button: it grows to the left as
  // longer keys are named, never past the overlay's edge.
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - pt(14.0f), viewport->Pos.y + pt(90.0f)),
                          ImGuiCond_Always, ImVec2(1, 0));
  // At least 400 points wide, with no upper limit; the height follows the content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(pt(400.0f), 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_u32(palette::window_fill));
  bool open = true;
  ImGui::Begin("Keys", &open,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleColor();
  // Begin clears the flag when the title bar's close button is clicked; the rows are still drawn
  // for this frame.
  if (!open) requests.close = true;
  for (int row = 0; row < 2; ++row) {
    // Both rows can show a "Change" button, so the row number keeps their IDs apart.
    ImGui::PushID(row);
    {
      Row line(button_height({}));
      label(key_action_titles[static_cast<std::size_t>(row)]);
      label(fmt::format("[{}]", view.keys[static_cast<std::size_t>(row)]), {.monospace = true});
      // An empty capturing equals no row, so both rows then offer "Change".
      if (view.capturing == row) {
        if (button("Cancel")) requests.cancel = true;
      } else if (button("Change")) {
        requests.change = row;
      }
    }
    // The prompt takes the place of any older note while the row waits.
    if (view.capturing == row) {
      label("Press the new keys now (Esc keeps the old ones)", {.colour = palette::accent});
    } else if (const std::string& note = view.notes[static_cast<std::size_t>(row)]; !note.empty()) {
      const bool error = view.note_is_error[static_cast<std::size_t>(row)];
      label(note, error ? TextStyle{.colour = palette::brick} : TextStyle{});
    }
    ImGui::PopID();
  }
  ImGui::End();
  return requests;
}
