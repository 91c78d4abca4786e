/*
 * Draws the map window's content for one frame and gathers the user's input for it. When
 * interactive, the toolbar first changes the viewport and layer switches; the space left then
 * becomes one mouse-catching area whose hover, wheel and drag go to map_frame. That call updates
 * zoom and pan and returns screen geometry, painted back to front: images, grid, scale bar, hint,
 * markers, labels. The caller is told only of a layer change; zoom, pan and follow stay in the
 * MapWindow passed in.
 */
#include "map/map_panel.hpp"

#include <cstdint>
#include <string>

#include <imgui.h>

#include "map/layer_menu.hpp"
#include "map/map_view.hpp"
#include "ui/dino_color.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

namespace {

// The toolbar wraps onto more lines in a narrow window. True when the layer
// choice changed.
bool map_toolbar(MapViewport& view, MapLayerVisibility& layers) {
  Row row{Row::Wrapping{}};
  const auto next = [&row](float width) { row.place(ImVec2(width, ImGui::GetFrameHeight())); };
  next(ImGui::CalcTextSize("Zoom").x);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Zoom");
  next(button_width("\u2212"));
  if (ImGui::SmallButton("\u2212")) map_zoom_out(view);
  const std::string zoom_text = zoom_label(view.zoom);
  next(ImGui::CalcTextSize(zoom_text.c_str()).x);
  ImGui::TextUnformatted(zoom_text.c_str());
  next(button_width("+"));
  if (ImGui::SmallButton("+")) map_zoom_in(view);
  next(button_width("Reset"));
  if (ImGui::SmallButton("Reset")) map_reset(view);
  // A checkbox is a square one frame height wide, the inner spacing and then the label, hence the
  // two additions.
  next(button_width("Follow me") + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
  if (ImGui::Checkbox("Follow me", &view.follow)) map_follow_changed(view);
  const std::string layers_label = layers_button_label(layers);
  next(button_width(layers_label.c_str()));
  return layers_button(layers);
}

ImU32 white(std::uint8_t alpha) { return to_u32(with_alpha(palette::white, alpha)); }
ImVec2 im(Vec2f v) { return ImVec2(v.x, v.y); }

const TextStyle scale_label_style{.monospace = true, .size = 10.0f, .colour = palette::white};
const TextStyle hint_style{.monospace = true, .size = 13.0f, .colour = palette::white};
const TextStyle marker_label_style{.size = 11.0f, .colour = palette::white, .halo = palette::label_halo};

void draw_markers(ImDrawList* draw, const std::vector<MapMarkerPlacement>& markers) {
  // Labels start next to their markers; those of a pack are then moved apart.
  std::vector<LabelBox> labels;
  labels.reserve(markers.size());
  for (const MapMarkerPlacement& m : markers) {
    const ImVec2 size = text_size(m.label, marker_label_style);
    labels.push_back({{m.at.x + pt(8.0f), m.at.y - size.y / 2}, {size.x, size.y}});
  }
  // Moves boxes in place without reordering them, so labels[i] still belongs to markers[i] below.
  separate_labels(labels, line_height(marker_label_style));
  for (const MapMarkerPlacement& m : markers) {
    const ImVec2 at = im(m.at);
    if (m.own) {
      const ImU32 accent = to_u32(palette::accent);
      draw->AddCircle(at, pt(map_ring_radius), accent, 0, pt(map_ring_width));
      draw->AddCircleFilled(at, pt(map_dot_radius), accent);
    } else {
      const Rgba c = species_color(m.cls ? std::optional<std::string_view>(*m.cls) : std::nullopt);
      draw->AddCircleFilled(at, pt(map_dot_radius), to_u32(c));
    }
  }
  // Labels wait for a pass of their own so that no later dot covers an earlier marker's text.
  for (std::size_t i = 0; i < markers.size(); ++i) {
    paint_text(draw, im(labels[i].at), markers[i].label, marker_label_style);
  }
}

void draw_map(ImDrawList* draw, const MapArea& area, const MapGeometry& g, const MapLayerVisibility& layers,
              const MapTextures& textures) {
  const ImVec2 min(area.left, area.top);
  const ImVec2 max(area.left + area.width, area.top + area.height);
  // map_frame also returns markers that lie outside the area; the clip cuts them and their labels
  // off.
  draw->PushClipRect(min, max, true);
  draw->AddRectFilled(min, max, to_u32(palette::map_background), pt(4.0f));

  // Same order as textures.gl_names, which is also the stacking order: terrain lies at the bottom,
  // structures on top.
  const bool shown[6] = {layers.terrain, layers.contours, layers.canopy,
                         layers.rocks,   layers.infrastructure, layers.structures};
  // The strength is clamped to 0.2 to 1.0 first, so a shown detail layer never fades out entirely:
  // 0 gives 51, and the default 0.92 gives 235, the same as terrain's fixed alpha.
  const std::uint8_t detail = detail_alpha(layers.detail_opacity);
  for (int i = 0; i < 6; ++i) {
    if (!shown[i] || textures.gl_names[i] == 0) continue;
    const auto id = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(textures.gl_names[i]));
    draw->AddImage(id, im(g.image_min), im(g.image_max), im(g.uv_min), im(g.uv_max),
                   white(i == 0 ? 235 : detail));
  }
  if (layers.grid) {
    for (const MapLine& line : g.grid) draw->AddLine(im(line.from), im(line.to), white(line.alpha), pt(line.width));
  }
  if (g.scale_bar) {
    const MapScaleBar& bar = *g.scale_bar;
    draw->AddRectFilled(ImVec2(bar.x0 - pt(7), bar.y - pt(27)), ImVec2(bar.x1 + pt(7), bar.y + pt(7)),
                        to_u32(palette::scale_bar_fill), pt(4.0f));
    draw->AddLine(ImVec2(bar.x0, bar.y), ImVec2(bar.x1, bar.y), white(255), pt(1.0f));
    draw->AddLine(ImVec2(bar.x0, bar.y), ImVec2(bar.x0, bar.y - pt(5)), white(255), pt(1.0f));
    draw->AddLine(ImVec2(bar.x1, bar.y), ImVec2(bar.x1, bar.y - pt(5)), white(255), pt(1.0f));
    const ImVec2 size = text_size(bar.label, scale_label_style);
    // The text box ends 8 points above the line, clear of the 5-point end ticks.
    paint_text(draw, ImVec2((bar.x0 + bar.x1) / 2 - size.x / 2, bar.y - pt(8) - size.y), bar.label,
               scale_label_style);
  }
  // A party member with a known position is enough to suppress the hint.
  if (g.markers.empty()) {
    const std::string hint = "spawn to see your position";
    const ImVec2 size = text_size(hint, hint_style);
    paint_text(draw, ImVec2(area.left + area.width / 2 - size.x / 2, area.top + area.height / 2 - size.y / 2),
               hint, hint_style);
  }
  draw_markers(draw, g.markers);
  draw->PopClipRect();
}

}  // namespace

MapRequests map_panel(MapWindow& map, bool interactive, const MapTextures& textures,
                      const Feed* feed) {
  MapViewport& view = map.view;
  MapRequests requests;
  // Comes first because it moves the cursor from which the map area starts, and its zoom changes
  // count this frame.
  if (interactive) requests.save_layers = map_toolbar(view, map.layers);
  const std::vector<MapMarker> markers = map_markers(feed);

  // The content is at least 220 × 180 points; the map takes what the toolbar leaves.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 window_top = ImGui::GetWindowPos();
  const float used_height = start.y - (window_top.y + ImGui::GetWindowContentRegionMin().y);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The minimum height includes the toolbar: at one pixel per point, 30 used leaves a floor of 150
  // for the map.
  const ImVec2 size(std::max(avail.x, pt(220.0f)), std::max(avail.y, pt(180.0f) - used_height));
  // ImGui asserts on a zero-sized button, and a tall toolbar can use up the whole minimum height.
  ImGui::InvisibleButton("##map-area", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  const ImGuiIO& io = ImGui::GetIO();
  MapInput input;
  input.interactive = interactive;
  input.hovered = ImGui::IsItemHovered();
  // ImGui reports wheel notches; one notch counts as 50 points of scrolling.
  input.wheel = io.MouseWheel * 50.0f;
  // The item stays active while the button is held, even outside the area; the zero threshold pans
  // from the first pixel instead of after ImGui's usual drag distance.
  input.dragging = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
  input.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};
  const MapArea area{start.x, start.y, size.x, size.y, pt(1.0f)};
  const MapGeometry geometry = map_frame(view, input, area, markers);
  draw_map(ImGui::GetWindowDrawList(), area, geometry, map.layers, textures);
  return requests;
}
