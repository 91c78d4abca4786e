// The look at another content scale: a window moved to a monitor of scale 2
// gets fonts baked at twice the pixels, spacing scaled, and every window kept
// where it was in points.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/headless_imgui.hpp"
#include "ui/fonts.hpp"
#include "ui/ui_scale.hpp"

namespace {
void expect_at(ImVec2 actual, ImVec2 wanted) {
  EXPECT_FLOAT_EQ(actual.x, wanted.x);
  EXPECT_FLOAT_EQ(actual.y, wanted.y);
}
}  // namespace

TEST(UiScale, MovingToAScaleTwoMonitorKeepsEverythingInPoints) {
  HeadlessImGui imgui(ImVec2(1280, 720), true, true);
  const float padding = ImGui::GetStyle().WindowPadding.x;
  const auto window = [] {
    ImGui::SetNextWindowPos(ImVec2(12, 300), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 250), ImGuiCond_FirstUseEver);
    ImGui::Begin("Storage");
    ImGui::TextUnformatted("Dinosaur vault");
    ImGui::End();
  };
  imgui.frame(window);
  EXPECT_FLOAT_EQ(ui_scale(), 1.0f);
  const float body = find_font(FontFamily::sans, body_points).pixels;

  rescale_ui(1.0f, 2.0f);
  imgui.frame(window);
  const ImGuiWindow* storage = ImGui::FindWindowByName("Storage");
  ASSERT_NE(storage, nullptr);
  expect_at(storage->Pos, ImVec2(24, 600));
  expect_at(storage->Size, ImVec2(600, 500));
  EXPECT_FLOAT_EQ(ui_scale(), 2.0f);
  EXPECT_FLOAT_EQ(find_font(FontFamily::sans, body_points).pixels, 2 * body);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 2 * padding);

  // And back: the style is rebuilt from the theme, not scaled twice.
  rescale_ui(2.0f, 1.0f);
  imgui.frame(window);
  expect_at(ImGui::FindWindowByName("Storage")->Pos, ImVec2(12, 300));
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, padding);
  EXPECT_FLOAT_EQ(find_font(FontFamily::sans, body_points).pixels, body);
}
