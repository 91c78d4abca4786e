#include "map/map_view.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include <fmt/format.h>

std::vector<MapMarker> map_markers(const Feed* feed) {
  std::vector<MapMarker> markers;
  if (!feed) return markers;
  const auto add = [&markers](const Dino& dino, bool own) {
    if (markers.size() < map_marker_limit && dino.x && dino.y) markers.push_back({dino, own});
  };
  if (feed->me) add(*feed->me, true);
  for (const Dino& member : feed->party) add(member, false);
  return markers;
}

float zoom_clamped(float zoom) { return std::clamp(zoom, map_min_zoom, map_max_zoom); }
void map_zoom_out(MapViewport& view) { view.zoom = zoom_clamped(view.zoom / 1.25f); }
void map_zoom_in(MapViewport& view) { view.zoom = zoom_clamped(view.zoom * 1.25f); }
void map_reset(MapViewport& view) {
  view.zoom = 1.0f;
  view.pan = {};
  view.anchor.reset();
}
void map_follow_changed(MapViewport& view) {
  view.pan = {};
  view.anchor.reset();
}
std::string zoom_label(float zoom) { return fmt::format("{:.1f}\u00d7", zoom); }

double nice_step(double target) {
  const double p = std::pow(10.0, std::floor(std::log10(target)));
  const double r = target / p;
  const double m = r >= 5 ? 5 : (r >= 2 ? 2 : 1);
  return m * p;
}

std::uint8_t detail_alpha(float detail_opacity) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(detail_opacity, 0.2f, 1.0f) * 255.0f));
}

namespace {

std::string scale_label(double metres) {
  if (metres >= 1000) {
    const double k = metres / 1000;
    if (std::fabs(k - std::round(k)) <= 0.01) return fmt::format("{:.0f} km", k);
    return fmt::format("{:.1f} km", k);
  }
  return fmt::format("{:.0f} m", metres);
}

// The view centre on one axis: the base plus the pan, kept so the view does
// not leave the world; a view wider than the world is centred on it.
double centre_axis(double base, float pan, double half) {
  if (half >= map_half_extent) return 0.0;
  return std::clamp(base + pan, half - map_half_extent, map_half_extent - half);
}

// Moves the party's dots off the player's ring: a dot that would touch it
// goes out along its own direction to one point beyond; then the dots on the
// player's very spot (no direction) take the free places round the ring in
// turn, 40 degrees apart, a further ring out once those are taken, each
// clear of every dot placed beside the ring before it.
void beside_the_ring(std::vector<MapMarkerPlacement>& markers, float scale) {
  const auto own = std::ranges::find_if(markers, &MapMarkerPlacement::own);
  if (own == markers.end()) return;
  const Vec2f centre = own->at;
  const float reach = (map_ring_radius + map_ring_width / 2 + map_dot_radius) * scale;
  const float out = reach + 1.0f * scale;
  const float apart = 2 * map_dot_radius * scale;
  constexpr float slot_degrees[] = {90, 50, 130, 10, 170, 330, 210, 290, 250};
  constexpr std::size_t slots = std::size(slot_degrees);
  std::vector<Vec2f> placed;
  std::vector<MapMarkerPlacement*> on_the_spot;
  for (MapMarkerPlacement& m : markers) {
    if (m.own) continue;
    const float dx = m.at.x - centre.x;
    const float dy = m.at.y - centre.y;
    const float distance = std::hypot(dx, dy);
    if (!(distance < reach)) continue;  // far enough, or not a number
    if (distance < 0.5f * scale) {
      on_the_spot.push_back(&m);
      continue;
    }
    m.at = {centre.x + dx / distance * out, centre.y + dy / distance * out};
    placed.push_back(m.at);
  }
  std::size_t slot = 0;
  for (MapMarkerPlacement* m : on_the_spot) {
    for (;; ++slot) {
      const float radius = out + (apart + 1.0f * scale) * float(slot / slots);
      const float angle = slot_degrees[slot % slots] * std::numbers::pi_v<float> / 180.0f;
      const Vec2f at{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
      const bool clear = std::ranges::none_of(
          placed, [&](Vec2f p) { return std::hypot(p.x - at.x, p.y - at.y) < apart; });
      if (clear) {
        m->at = at;
        placed.push_back(at);
        ++slot;
        break;
      }
    }
  }
}

}  // namespace

MapGeometry map_frame(MapViewport& view, const MapInput& input, const MapArea& area,
                      const std::vector<MapMarker>& markers) {
  constexpr double epsilon = 1.1920929e-7;
  if (input.interactive && input.hovered && std::fabs(input.wheel) > epsilon) {
    view.zoom = zoom_clamped(view.zoom * std::exp(input.wheel / 240.0f));
  }
  MapGeometry g;
  const double scale = area.scale > 0.0f ? area.scale : 1.0;
  const double u = map_extent / (double(view.zoom) * map_reference_width);
  const double up = u / scale;  // game units per pixel
  g.units_per_point = u;
  const double hw = area.width * up / 2;
  const double hh = area.height * up / 2;

  std::optional<Vec2f> own;
  for (const MapMarker& m : markers) {
    if (m.own) {
      own = Vec2f{*m.dino.x, *m.dino.y};
      break;
    }
  }
  // While following, a drag holds until the player moves (a NaN counts as moved).
  if (view.follow && view.anchor && own &&
      !(own->x == view.anchor->x && own->y == view.anchor->y)) {
    view.pan = {};
    view.anchor.reset();
  }
  if (input.interactive && input.dragging) {
    view.pan.x -= static_cast<float>(input.drag_delta.x * up);
    view.pan.y -= static_cast<float>(input.drag_delta.y * up);
    if (view.follow && !view.anchor) view.anchor = own;
  }

  double bx = 0;
  double by = 0;
  if (view.follow) {
    if (own) {
      bx = own->x;
      by = own->y;
    }
  } else if (!markers.empty()) {
    float min_x = *markers.front().dino.x, max_x = min_x;
    float min_y = *markers.front().dino.y, max_y = min_y;
    for (const MapMarker& m : markers) {
      min_x = std::min(min_x, *m.dino.x);
      max_x = std::max(max_x, *m.dino.x);
      min_y = std::min(min_y, *m.dino.y);
      max_y = std::max(max_y, *m.dino.y);
    }
    bx = (double(min_x) + max_x) / 2;
    by = (double(min_y) + max_y) / 2;
  }
  const double cx = centre_axis(bx, view.pan.x, hw);
  const double cy = centre_axis(by, view.pan.y, hh);
  g.centre = {float(cx), float(cy)};

  const double L = cx - hw, T = cy - hh, R = cx + hw, B = cy + hh;
  const double vl = std::max(L, -map_half_extent), vt = std::max(T, -map_half_extent);
  const double vr = std::min(R, map_half_extent), vb = std::min(B, map_half_extent);
  auto sx = [&](double x) { return float(area.left + (x - L) / up); };
  auto sy = [&](double y) { return float(area.top + (y - T) / up); };
  g.image_min = {sx(vl), sy(vt)};
  g.image_max = {sx(vr), sy(vb)};
  g.uv_min = {float((vl + map_half_extent) / map_extent), float((vt + map_half_extent) / map_extent)};
  g.uv_max = {float((vr + map_half_extent) / map_extent), float((vb + map_half_extent) / map_extent)};

  const double uu = std::max(u, epsilon);
  const double step = nice_step(std::max(110 * uu / 100, 1.0)) * 100;
  g.grid_step = step;
  auto line_style = [&](double at, MapLine line) {
    const bool centre_line = std::fabs(at) < 0.001 * step;
    line.width = centre_line ? 1.4f : 1.0f;
    line.alpha = centre_line ? 105 : 58;
    return line;
  };
  for (double x = std::ceil(vl / step) * step; x <= vr; x += step) {
    g.grid.push_back(line_style(x, {{sx(x), g.image_min.y}, {sx(x), g.image_max.y}}));
  }
  for (double y = std::ceil(vt / step) * step; y <= vb; y += step) {
    g.grid.push_back(line_style(y, {{g.image_min.x, sy(y)}, {g.image_max.x, sy(y)}}));
  }

  if (area.width / scale >= 180 && area.height / scale >= 150) {
    const double metres = nice_step(std::max(80 * uu / 100, 1.0));
    MapScaleBar bar;
    bar.x0 = float(area.left + 13 * scale);
    bar.x1 = float(bar.x0 + 100 * metres / uu * scale);
    bar.y = float(area.top + area.height - 14 * scale);
    bar.label = scale_label(metres);
    g.scale_bar = bar;
  }

  for (const MapMarker& m : markers) {
    g.markers.push_back({{sx(*m.dino.x), sy(*m.dino.y)}, m.own, m.dino.name.value_or("?"), m.dino.cls});
  }
  beside_the_ring(g.markers, float(scale));
  return g;
}

void separate_labels(std::vector<LabelBox>& labels, float line_height) {
  if (!(line_height > 0.0f)) return;
  // The labels placed so far, by their top edge. A label in the way can only
  // be one whose top lies above the new label's bottom and at most the tallest
  // placed label's height above its start, so each label walks down that
  // stretch once: a label in its way moves it below that one, and the first
  // label wholly below its bottom ends the walk.
  std::vector<std::size_t> by_top;
  by_top.reserve(labels.size());
  float tallest = 0.0f;
  const auto top_of = [&labels](std::size_t k) { return labels[k].at.y; };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    LabelBox& label = labels[i];
    // A box with a coordinate that is not a number stays put and is in no one's way.
    if (!std::isfinite(label.at.x) || !std::isfinite(label.at.y) || !std::isfinite(label.size.x) ||
        !std::isfinite(label.size.y)) {
      continue;
    }
    auto it = std::ranges::lower_bound(by_top, label.at.y - tallest, {}, top_of);
    for (; it != by_top.end() && labels[*it].at.y < label.at.y + label.size.y; ++it) {
      const LabelBox& other = labels[*it];
      const bool across = label.at.x < other.at.x + other.size.x && other.at.x < label.at.x + label.size.x;
      if (across && label.at.y < other.at.y + other.size.y) {
        label.at.y = other.at.y + std::max(line_height, other.size.y);
      }
    }
    tallest = std::max(tallest, label.size.y);
    by_top.insert(std::ranges::upper_bound(by_top, label.at.y, {}, top_of), i);
  }
}
