// The region the overlay window is cut to without a compositor: the boxes
// the frame drew into, in window pixels, and when a new shape has to go out.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/visible_region.hpp"
#include "overlay_x11/overlay_record.hpp"
#include "support/headless_imgui.hpp"

namespace {

using namespace std::chrono_literals;

// Right and bottom edges are exclusive: a rectangle at x 9 of width 82 covers 9 to 90, not 91. An
// empty region covers nothing.
bool covers(const std::vector<PixelRect>& region, std::int32_t x, std::int32_t y) {
  for (const PixelRect& r : region) {
    if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) return true;
  }
  return false;
}

// The two brace lists read differently: a box is left, top, right, bottom before scaling, while a
// region rectangle is x, y, width, height in pixels.
struct RegionCase {
  const char* what;
  std::vector<DrawnBox> boxes;
  float scale;
  std::vector<PixelRect> region;
};

TEST(VisibleRegion, BoxesBecomeWidenedClippedPixelRectangles) {
  // First row: 10.2 to 50.5 rounds outwards to 10 to 51, and one more pixel on each side makes 9
  // to 52, so x is 9 and the width 43. Clipping comes after widening: 95 to 120 becomes 94 to 121,
  // then 94 to 100. Empty boxes have to be dropped before widening, or the one from 40 to 40 would
  // grow to two pixels.
  const std::vector<RegionCase> cases = {
      {"rounded outwards, one pixel more on every side", {{10.2f, 20.7f, 50.5f, 60.0f}}, 1.0f,
       {{9, 19, 43, 42}}},
      {"scaled to pixels", {{10, 10, 20, 20}}, 2.0f, {{19, 19, 22, 22}}},
      {"clipped to the window", {{-5, -5, 10, 10}, {95, 95, 120, 120}}, 1.0f,
       {{0, 0, 11, 11}, {94, 94, 6, 6}}},
      {"outside the window or empty: left out",
       {{150, 10, 170, 20}, {10, -30, 20, -10}, {40, 40, 40, 60}, {50, 50, 40, 60}}, 1.0f, {}},
      {"inside another or twice: once",
       {{10, 10, 90, 90}, {20, 20, 30, 30}, {10, 10, 90, 90}}, 1.0f, {{9, 9, 82, 82}}},
      {"overlapping boxes both kept, sorted",
       {{60, 5, 80, 20}, {5, 5, 70, 10}}, 1.0f, {{4, 4, 67, 7}, {59, 4, 22, 17}}},
  };
  for (const RegionCase& c : cases) {
    EXPECT_EQ(visible_region(c.boxes, c.scale, 100, 100), c.region) << c.what;
  }
}

TEST(VisibleRegion, AShapeGoesOutOnlyWhenItChanges) {
  // BoundingShape is itself an optional whose empty value means the whole window. shape_to_send
  // wraps it in another: an empty outer value means nothing has to be sent. The test records what
  // went out by setting sent itself.
  ShapeKeeper keeper;
  const BoundingShape panels = std::vector<PixelRect>{{9, 9, 82, 82}};
  const BoundingShape other = std::vector<PixelRect>{{9, 9, 82, 82}, {200, 0, 10, 10}};
  const BoundingShape whole = std::nullopt;

  ASSERT_EQ(shape_to_send(keeper, panels), panels) << "the first shape always goes out";
  keeper.sent = panels;
  EXPECT_EQ(shape_to_send(keeper, panels), std::nullopt) << "an unchanged region sends nothing";
  EXPECT_EQ(shape_to_send(keeper, other), other);
  // A compositor started: the whole window again, which is a change of its own.
  const auto to_whole = shape_to_send(keeper, whole);
  // The outer layer is checked first, then the inner one, so that "send the whole window" is not
  // mistaken for "send nothing".
  ASSERT_TRUE(to_whole.has_value());
  EXPECT_EQ(*to_whole, whole);
  keeper.sent = whole;
  EXPECT_EQ(shape_to_send(keeper, whole), std::nullopt);
  EXPECT_EQ(shape_to_send(keeper, panels), panels) << "the compositor stopped";
}

TEST(VisibleRegion, TheCompositorIsLookedForOnceASecond) {
  OverlayScreen screen;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  EXPECT_TRUE(compositor_check_due(screen, t0)) << "never looked for";
  // The caller notes the time of the check. The limit is inclusive: 999 ms later is too early,
  // 1000 ms is due.
  screen.compositor_checked_at = t0;
  EXPECT_FALSE(compositor_check_due(screen, t0 + 999ms));
  EXPECT_TRUE(compositor_check_due(screen, t0 + 1000ms));
}

// A frame like the overlay's: a transparent panel over the whole window, one
// framed window and a border drawn on the foreground layer.
TEST(VisibleRegion, TheFrameShowsItsWindowsAndTheForegroundLayerOnly) {
  HeadlessImGui gui(ImVec2(1280, 720));
  const auto body = [] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 720));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    // Without this the full-size window would draw its own border, which would count as visible.
    // Both pushes are popped before the second window, which needs its normal background and
    // border.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##full", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::SetNextWindowPos(ImVec2(12, 12));
    ImGui::SetNextWindowSize(ImVec2(300, 250));
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::TextUnformatted("text");
    ImGui::End();
    // Only the outline is drawn, about three pixels wide. Its region must be strips along the
    // edges, since one bounding box would cover the whole window.
    ImGui::GetForegroundDrawList()->AddRect(ImVec2(2, 2), ImVec2(1278, 718), IM_COL32(199, 146, 75, 255), 0.0f, 0, 3.0f);
  };
  // Run twice so that the frame examined is not the one in which the windows are first created.
  gui.frame(body);
  gui.frame(body);
  const std::vector<PixelRect> region = visible_region(drawn_boxes(), 1.0f, 1280, 720);

  EXPECT_TRUE(covers(region, 12, 12));
  // The panel starts at 12, 12 and is 300 by 250, so its last pixel is 311, 261. The next point,
  // 320, 270, lies beyond the one-pixel widening too.
  EXPECT_TRUE(covers(region, 311, 261)) << "the panel's far corner";
  EXPECT_FALSE(covers(region, 320, 270)) << "beside the panel";
  EXPECT_FALSE(covers(region, 640, 360)) << "the transparent full-window panel shows nothing";
  for (const auto& [x, y] : {std::pair{640, 2}, {640, 717}, {2, 360}, {1277, 360}}) {
    EXPECT_TRUE(covers(region, x, y)) << "the border at " << x << "," << y;
  }
  EXPECT_FALSE(covers(region, 640, 8)) << "inside the border";
}

}  // namespace
