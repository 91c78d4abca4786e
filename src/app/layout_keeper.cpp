/*
 * Carries window places between a data file, which holds points, and ImGui, which takes and gives
 * ini text in pixels. At the start the file is read into a LayoutKeeper; inside a frame its
 * windows are scaled, pulled within reach and loaded into ImGui once; saving goes the opposite
 * way. The placed flag orders the two: nothing is saved until the load step has run. The title
 * lookups at the end ask ImGui directly and need no keeper.
 */
#include "app/layout_keeper.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/diagnostic.hpp"
#include "app/window_layout.hpp"
#include "base/data_dir.hpp"
#include "ui/fonts.hpp"
#include "ui/text_style.hpp"

namespace {

// How much of a title bar must stay inside to be grabbed.
constexpr float grip_points = 48.0f;

// The file holds points, so a layout survives a change of the display's
// scale as the default places do; ImGui works in pixels.
std::vector<WindowPlacement> scaled(std::vector<WindowPlacement> placements, float factor) {
  // At a scale of 1.5, x = 100 points loads as 150 pixels; saving passes 1 / 1.5 and gets 100
  // back.
  for (WindowPlacement& p : placements) {
    p.pos = {p.pos.x * factor, p.pos.y * factor};
    p.size = {p.size.x * factor, p.size.y * factor};
  }
  return placements;
}

Vec2f reachable(Vec2f pos, Vec2f size, const LayoutArea& area) {
  return reachable_position(pos, size, area.min, area.max, ImGui::GetFrameHeight(), pt(grip_points));
}

void save(LayoutKeeper& keeper) {
  std::size_t size = 0;
  const char* ini = ImGui::SaveIniSettingsToMemory(&size);  // also clears io.WantSaveIniSettings
  const auto windows = read_imgui_windows(std::string_view(ini, size));
  // ImGui's ask is already cleared here, so after an unreadable text nothing is tried until ImGui
  // asks again.
  if (!windows) return;
  std::string text =
      write_layout_file(scaled(framed_windows_only(*windows), 1.0f / ui_scale()), keeper.overlay);
  if (text == keeper.last_saved) return;
  if (auto saved = save_data_file(layout_file_name(keeper.overlay), text, {}); !saved) {
    // Said once per kind of failure: the layout is saved again every few seconds.
    if (saved.error() != keeper.last_failure) {
      print_diagnostic(
          fmt::format("[settings] could not save the window layout: {}\n", saved.error()));
      keeper.last_failure = saved.error();
    }
    // last_saved keeps its old value, so the next save tries again even if the layout has not
    // changed since.
    return;
  }
  keeper.last_saved = std::move(text);
  // Lets the same failure be reported again if it returns after this success.
  keeper.last_failure.clear();
}

}  // namespace

LayoutKeeper read_saved_layout(bool overlay) {
  LayoutKeeper keeper{.overlay = overlay};
  const auto text = read_data_file(layout_file_name(overlay));
  if (!text) return keeper;
  auto placements = read_layout_file(*text, overlay);
  // last_saved stays empty on this path, so the text comparison in save does not hold back a
  // replacement of the file.
  if (!placements) return keeper;
  keeper.saved = framed_windows_only(*placements);
  keeper.last_saved = *text;
  return keeper;
}

void place_saved_layout(LayoutKeeper& keeper, const LayoutArea& area) {
  if (keeper.placed) return;
  // Set even when there is nothing to load, because saving stays blocked until it is true.
  keeper.placed = true;
  if (keeper.saved.empty()) return;
  std::vector<WindowPlacement> placements = scaled(std::exchange(keeper.saved, {}), ui_scale());
  for (WindowPlacement& p : placements) {
    // A folded window shows only its title bar.
    const Vec2f shown{p.size.x, p.collapsed ? ImGui::GetFrameHeight() : p.size.y};
    // Has to follow the scaling: the area and the frame height are in pixels.
    p.pos = reachable(p.pos, shown, area);
  }
  // ImGui accepts settings as ini text, so the file's writer is used again, this time with pixel
  // values.
  const std::string ini = write_layout_file(placements, keeper.overlay);
  ImGui::LoadIniSettingsFromMemory(ini.data(), ini.size());
}

bool layout_save_asked(const LayoutKeeper& keeper) {
  if (!ImGui::GetIO().WantSaveIniSettings) return false;
  if (!keeper.placed) {
    // Cleared by hand, since no save follows that would clear it; otherwise the ask would stay up
    // and lead to a save right after placing.
    ImGui::GetIO().WantSaveIniSettings = false;
    return false;
  }
  return true;
}

void save_layout_now(LayoutKeeper& keeper) {
  if (keeper.placed) save(keeper);
}

bool window_folded(const char* title) {
  // A window that exists answers for itself; its loaded settings count only until it is first
  // begun.
  if (const ImGuiWindow* window = ImGui::FindWindowByName(title)) return window->Collapsed;
  const ImGuiWindowSettings* settings = ImGui::FindWindowSettings(ImHashStr(title));
  return settings != nullptr && settings->Collapsed;
}

std::optional<Vec2f> saved_size_of_new_window(const char* title) {
  if (ImGui::FindWindowByName(title) != nullptr) return std::nullopt;
  const ImGuiWindowSettings* settings = ImGui::FindWindowSettings(ImHashStr(title));
  // A size of zero or less in either direction counts as no saved size.
  if (settings == nullptr || settings->Size.x <= 0 || settings->Size.y <= 0) return std::nullopt;
  return Vec2f{static_cast<float>(settings->Size.x), static_cast<float>(settings->Size.y)};
}

std::optional<Vec2f> reachable_window_position(const char* title, const LayoutArea& area) {
  const ImGuiWindow* window = ImGui::FindWindowByName(title);
  if (window == nullptr) return std::nullopt;
  const Vec2f pos{window->Pos.x, window->Pos.y};
  const Vec2f moved = reachable(pos, {window->Size.x, window->Size.y}, area);
  // An unchanged position gives nothing, so the caller has no move to apply.
  if (moved == pos) return std::nullopt;
  return moved;
}
