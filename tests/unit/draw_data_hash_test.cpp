/*
 * Draws one small window through a headless ImGui and hashes the frame's draw data, checking that
 * an identical frame repeats the hash and that a changed glyph, position or framebuffer size
 * alters it.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/draw_data_hash.hpp"
#include "support/headless_imgui.hpp"

namespace {

std::uint64_t picture_of(HeadlessImGui& imgui, const std::string& text, ImVec2 position) {
  imgui.frame([&] {
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("window", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(text.c_str());
    ImGui::End();
  });
  return draw_data_hash(*ImGui::GetDrawData(), 1280, 720);
}

TEST(DrawDataHash, SamePictureSameHashAnyChangeDiffers) {
  HeadlessImGui imgui;
  picture_of(imgui, "warm-up", ImVec2(10, 10));  // the first frame lays the window out
  const auto a = picture_of(imgui, "Connecting", ImVec2(10, 10));
  EXPECT_EQ(picture_of(imgui, "Connecting", ImVec2(10, 10)), a);
  EXPECT_NE(picture_of(imgui, "Connectinh", ImVec2(10, 10)), a);  // one glyph
  EXPECT_NE(picture_of(imgui, "Connecting", ImVec2(11, 10)), a);  // one point
  // Both calls hash the draw data of the frame just drawn at (11, 10), so only the height differs.
  EXPECT_NE(draw_data_hash(*ImGui::GetDrawData(), 1280, 721),
            draw_data_hash(*ImGui::GetDrawData(), 1280, 720));  // framebuffer size
}

}  // namespace
