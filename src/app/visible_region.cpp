/*
 * Reduces a finished ImGui frame to a sorted list of pixel rectangles. drawn_region reads the
 * framebuffer scale, drawn_boxes gathers float boxes from the windows and the two layer draw
 * lists, and visible_region turns those into whole pixels and drops the redundant ones. Nothing is
 * kept between calls: the input is ImGui's current context, so the result holds for the frame just
 * built.
 */
#include "app/visible_region.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

std::vector<PixelRect> visible_region(std::span<const DrawnBox> boxes, float scale,
                                      std::int32_t width, std::int32_t height) {
  std::vector<PixelRect> rects;
  rects.reserve(boxes.size());
  for (const DrawnBox& box : boxes) {
    // Negated so that a box with a NaN coordinate is skipped along with the empty ones; converting
    // NaN to an integer would be undefined.
    if (!(box.max_x > box.min_x && box.max_y > box.min_y)) continue;
    // At scale 1.5, a min_x of 10.5 becomes 15.75, floors to 15 and widens to 14; a max_x of 20.5
    // becomes 30.75, rounds up to 31 and widens to 32. Clipping happens in 64 bits, before the
    // values are narrowed.
    const auto x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(box.min_x * scale)) - 1);
    const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(box.min_y * scale)) - 1);
    const auto x1 = std::min<std::int64_t>(width, static_cast<std::int64_t>(std::ceil(box.max_x * scale)) + 1);
    const auto y1 = std::min<std::int64_t>(height, static_cast<std::int64_t>(std::ceil(box.max_y * scale)) + 1);
    // A box wholly outside the window comes out inverted: starting at pixel 900 in a window 800
    // wide, x0 is 899 and x1 is 800.
    if (x1 <= x0 || y1 <= y0) continue;
    rects.push_back({static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                     static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)});
  }
  std::ranges::sort(rects);
  // Duplicates must go before the containment test: two equal rectangles lie inside each other, so
  // both would be dropped.
  rects.erase(std::ranges::unique(rects).begin(), rects.end());
  const auto inside = [](const PixelRect& a, const PixelRect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width &&
           a.y + a.height <= b.y + b.height;
  };
  std::vector<PixelRect> kept;
  kept.reserve(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    bool covered = false;
    // Only containment in a single rectangle counts; one covered by two neighbours together stays.
    // Walking in sorted order keeps the result sorted.
    for (std::size_t j = 0; j < rects.size() && !covered; ++j) {
      covered = j != i && inside(rects[i], rects[j]);
    }
    if (!covered) kept.push_back(rects[i]);
  }
  return kept;
}

namespace {

// One box per triangle: a stroked rectangle gives one thin box per edge, a
// filled shape or a glyph its own extent.
void add_triangle_boxes(const ImDrawList& list, std::vector<DrawnBox>& boxes) {
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback != nullptr) continue;
    for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
      // Starts inverted, so the first vertex sets all four sides.
      DrawnBox box{1e30f, 1e30f, -1e30f, -1e30f};
      for (unsigned int k = 0; k < 3; ++k) {
        // Indices count from the command's own VtxOffset, not from the start of the vertex buffer.
        const ImVec2 p = list.VtxBuffer[static_cast<int>(
            cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])].pos;
        box = {std::min(box.min_x, p.x), std::min(box.min_y, p.y), std::max(box.max_x, p.x),
               std::max(box.max_y, p.y)};
      }
      // Clipped as the renderer clips it.
      box = {std::max(box.min_x, cmd.ClipRect.x), std::max(box.min_y, cmd.ClipRect.y),
             std::min(box.max_x, cmd.ClipRect.z), std::min(box.max_y, cmd.ClipRect.w)};
      if (box.max_x > box.min_x && box.max_y > box.min_y) boxes.push_back(box);
    }
  }
}

}  // namespace

std::vector<DrawnBox> drawn_boxes() {
  std::vector<DrawnBox> boxes;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* window : g.Windows) {
    // A window without vertices (the transparent full-window panel) shows nothing.
    if (!window->Active || window->Hidden || window->DrawList->VtxBuffer.Size == 0) continue;
    boxes.push_back({window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x,
                     window->Pos.y + window->Size.y});
  }
  add_triangle_boxes(*ImGui::GetForegroundDrawList(), boxes);
  add_triangle_boxes(*ImGui::GetBackgroundDrawList(), boxes);
  // ImGui positions include the main viewport's offset: with the viewport at x 100, a box at 130
  // moves to 30.
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  for (DrawnBox& box : boxes) {
    box = {box.min_x - origin.x, box.min_y - origin.y, box.max_x - origin.x, box.max_y - origin.y};
  }
  return boxes;
}

std::vector<PixelRect> drawn_region(std::int32_t width, std::int32_t height) {
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  // The horizontal scale serves both axes; zero or less falls back to 1, which would otherwise
  // leave no usable box.
  return visible_region(drawn_boxes(), scale > 0 ? scale : 1.0f, width, height);
}
