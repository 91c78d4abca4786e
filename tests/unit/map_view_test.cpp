// The map's geometry as numbers: scale, centre, clamp, grid, scale bar, markers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "map/map_view.hpp"
#include "support/feed_ptr.hpp"

namespace {

using View = MapViewport;

Dino dino(std::optional<float> x, std::optional<float> y, std::optional<std::string> name = {},
          std::optional<std::string> cls = {}) {
  Dino d;
  d.x = x;
  d.y = y;
  d.name = std::move(name);
  d.cls = std::move(cls);
  return d;
}

const MapArea square{100, 50, 360, 360};

TEST(MapView, ZoomOneShowsTheWholeWorldWidthCentredWhateverThePan) {
  for (float pan_x : {0.0f, 250000.0f, -9e6f}) {
    View v{.zoom = 1.0f, .follow = false, .pan = {pan_x, 0}};
    const MapGeometry g = map_frame(v, {}, square, {});
    EXPECT_NEAR(g.centre.x, 0.0, 1e-3) << pan_x;
    EXPECT_NEAR(g.image_min.x, 100.0, 1e-3);
    EXPECT_NEAR(g.image_max.x, 460.0, 1e-3);
    EXPECT_NEAR(g.uv_min.x, 0.0, 1e-6);
    EXPECT_NEAR(g.uv_max.x, 1.0, 1e-6);
  }
  // A wider area leaves the dark background on both sides.
  View v{.zoom = 1.0f};
  const MapGeometry wide = map_frame(v, {}, {0, 0, 560, 360}, {});
  EXPECT_NEAR(wide.image_min.x, 100.0, 1e-3);
  EXPECT_NEAR(wide.image_max.x, 460.0, 1e-3);
}

TEST(MapView, GridAndScaleBarByZoom) {
  struct Case {
    float zoom;
    double step_m;
    double spacing_pt;
    const char* label;
    double bar_pt;
  };
  const Case cases[] = {
      {2.0f, 1000, 59.06, "1 km", 59.06},
      {1.0f, 2000, 59.06, "2 km", 59.06},
      {16.0f, 200, 94.49, "100 m", 47.24},
      {1.25f, 2000, 73.82, "2 km", 73.82},
      {5.0f, 500, 73.82, "500 m", 73.82},
  };
  for (const Case& c : cases) {
    View v{.zoom = c.zoom};
    const MapGeometry g = map_frame(v, {}, square, {});
    EXPECT_DOUBLE_EQ(g.grid_step, c.step_m * 100) << c.zoom;
    ASSERT_GE(g.grid.size(), 2u);
    EXPECT_NEAR(g.grid[1].from.x - g.grid[0].from.x, c.spacing_pt, 0.01) << c.zoom;
    ASSERT_TRUE(g.scale_bar);
    EXPECT_EQ(g.scale_bar->label, c.label);
    EXPECT_NEAR(g.scale_bar->x1 - g.scale_bar->x0, c.bar_pt, 0.01) << c.zoom;
    EXPECT_FLOAT_EQ(g.scale_bar->x0, 113.0f);
    EXPECT_FLOAT_EQ(g.scale_bar->y, 50.0f + 360 - 14);
  }
}

TEST(MapView, CentreLinesAreWiderAndBrighter) {
  View v{.zoom = 2.0f};  // centred on the origin: both centre lines are in view
  const MapGeometry g = map_frame(v, {}, square, {});
  int centre_lines = 0;
  for (const MapLine& line : g.grid) {
    const bool vertical = line.from.x == line.to.x;
    const float at = vertical ? line.from.x : line.from.y;
    const bool on_origin = std::fabs(at - (vertical ? 280.0f : 230.0f)) < 0.01f;
    centre_lines += on_origin;
    EXPECT_FLOAT_EQ(line.width, on_origin ? 1.4f : 1.0f);
    EXPECT_EQ(line.alpha, on_origin ? 105 : 58);
    if (vertical) {
      EXPECT_FLOAT_EQ(line.from.y, g.image_min.y);
      EXPECT_FLOAT_EQ(line.to.y, g.image_max.y);
    }
  }
  EXPECT_EQ(centre_lines, 2);
}

TEST(MapView, ScaleBarNeedsRoom) {
  struct Case {
    float w, h;
    bool bar;
  };
  for (const Case c : {Case{180, 150, true}, Case{179, 400, false}, Case{400, 149, false}}) {
    View v;
    EXPECT_EQ(map_frame(v, {}, {0, 0, c.w, c.h}, {}).scale_bar.has_value(), c.bar) << c.w << "x" << c.h;
  }
}

TEST(MapView, PanIsClampedToTheWorldAndTheExcessIsUsedUpFirst) {
  View v{.zoom = 2.0f, .follow = false};
  MapInput drag{.interactive = true, .hovered = true, .dragging = true, .drag_delta = {-400, 0}};
  const double u = 1219200.0 / 720.0;
  const MapGeometry g1 = map_frame(v, drag, square, {});
  EXPECT_NEAR(v.pan.x, 400 * u, 1.0);            // the pan keeps the whole drag
  EXPECT_NEAR(g1.centre.x, 609600 - 180 * u, 1.0);  // the view stops at the edge
  EXPECT_NEAR(g1.image_max.x, 460.0, 1e-2);
  drag.drag_delta = {100, 0};  // back a little: still beyond the edge
  const MapGeometry g2 = map_frame(v, drag, square, {});
  EXPECT_NEAR(g2.centre.x, g1.centre.x, 1e-3);
  drag.drag_delta = {250, 0};  // the excess (120 points) is used up; now the view moves
  const MapGeometry g3 = map_frame(v, drag, square, {});
  EXPECT_NEAR(g3.centre.x, 50 * u, 1.0);
  // Passive mode ignores dragging and the wheel.
  const Vec2f before = v.pan;
  const float zoom = v.zoom;
  map_frame(v, {.interactive = false, .hovered = true, .wheel = 120, .dragging = true, .drag_delta = {50, 50}},
            square, {});
  EXPECT_EQ(v.pan, before);
  EXPECT_EQ(v.zoom, zoom);
}

TEST(MapView, FollowDragAndSnapBack) {
  View v{.zoom = 4.0f, .follow = true};
  std::vector<MapMarker> markers{{dino(1000, 2000, "me"), true}, {dino(-50000, 9000, "pal"), false}};
  MapGeometry g = map_frame(v, {}, square, markers);
  EXPECT_FLOAT_EQ(g.centre.x, 1000);
  EXPECT_FLOAT_EQ(g.centre.y, 2000);
  // A drag while following sets the anchor and moves the view.
  g = map_frame(v, {.interactive = true, .dragging = true, .drag_delta = {10, 0}}, square, markers);
  ASSERT_TRUE(v.anchor);
  EXPECT_EQ(*v.anchor, (Vec2f{1000, 2000}));
  EXPECT_LT(g.centre.x, 1000);
  // Same position next frame: the pan holds.
  g = map_frame(v, {}, square, markers);
  EXPECT_LT(g.centre.x, 1000);
  // The player moves: back to the player.
  markers[0].dino.x = 1500;
  g = map_frame(v, {}, square, markers);
  EXPECT_FLOAT_EQ(g.centre.x, 1500);
  EXPECT_EQ(v.pan, Vec2f{});
  EXPECT_FALSE(v.anchor);
  // A NaN position counts as moved.
  map_frame(v, {.interactive = true, .dragging = true, .drag_delta = {10, 0}}, square, markers);
  markers[0].dino.x = std::numeric_limits<float>::quiet_NaN();
  map_frame(v, {}, square, markers);
  EXPECT_FALSE(v.anchor);

  // Not following: centred on the markers' bounding box, and a drag never snaps back.
  markers[0].dino.x = 1000;
  v.follow = false;
  map_follow_changed(v);
  g = map_frame(v, {}, square, markers);
  EXPECT_FLOAT_EQ(g.centre.x, (1000 - 50000) / 2.0f);
  EXPECT_FLOAT_EQ(g.centre.y, (2000 + 9000) / 2.0f);
  map_frame(v, {.interactive = true, .dragging = true, .drag_delta = {10, 0}}, square, markers);
  markers[0].dino.x = 3000;
  map_frame(v, {}, square, markers);
  EXPECT_NE(v.pan, Vec2f{});
  EXPECT_FALSE(v.anchor);
  // Following without an own position centres on the origin plus the pan.
  v.follow = true;
  map_follow_changed(v);
  g = map_frame(v, {}, square, {{dino(70000, 70000), false}});
  EXPECT_FLOAT_EQ(g.centre.x, 0);
}

TEST(MapView, ToolbarAndWheelZoomStayInRange) {
  View v{.zoom = 16.0f, .pan = {5, 5}, .anchor = Vec2f{1, 1}};
  map_zoom_in(v);
  EXPECT_EQ(v.zoom, 16.0f);
  map_zoom_out(v);
  EXPECT_FLOAT_EQ(v.zoom, 12.8f);
  map_reset(v);
  EXPECT_EQ(v.zoom, 1.0f);
  EXPECT_EQ(v.pan, Vec2f{});
  EXPECT_FALSE(v.anchor);
  EXPECT_TRUE(v.follow);
  map_zoom_out(v);
  EXPECT_EQ(v.zoom, 1.0f);
  EXPECT_EQ(zoom_label(2.0f), "2.0\u00d7");
  EXPECT_EQ(zoom_label(1.0f), "1.0\u00d7");

  v.zoom = 2.0f;
  map_frame(v, {.interactive = true, .hovered = true, .wheel = 240}, square, {});
  EXPECT_NEAR(v.zoom, 2.0f * std::exp(1.0f), 1e-4);
  map_frame(v, {.interactive = true, .hovered = false, .wheel = 240}, square, {});
  EXPECT_NEAR(v.zoom, 2.0f * std::exp(1.0f), 1e-4);  // only over the map
  map_frame(v, {.interactive = true, .hovered = true, .wheel = 2400}, square, {});
  EXPECT_EQ(v.zoom, 16.0f);
}

TEST(MapView, DetailOpacityAlpha) {
  EXPECT_EQ(detail_alpha(0.1f), 51);
  EXPECT_EQ(detail_alpha(0.2f), 51);
  EXPECT_EQ(detail_alpha(0.92f), 235);
  EXPECT_EQ(detail_alpha(1.0f), 255);
  EXPECT_EQ(detail_alpha(5.0f), 255);
}

TEST(MapView, MarkersInFeedOrderWithoutIncompletePositions) {
  Feed feed;
  feed.me = dino(10, 20, "Rex", "Tyrannosaurus");
  feed.party = {dino(30, std::nullopt, "no y"), dino(40, 50, std::nullopt, "Stego"), dino(std::nullopt, 1, "no x"),
                dino(60, 70, "Last")};
  const auto markers = map_markers(feed_ptr(feed));
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_TRUE(markers[0].own);
  EXPECT_EQ(markers[0].dino.name, "Rex");
  EXPECT_FALSE(markers[1].own);
  EXPECT_EQ(markers[1].dino.x, 40);
  EXPECT_EQ(markers[2].dino.name, "Last");
  EXPECT_TRUE(map_markers(feed_ptr(std::nullopt)).empty());

  feed.me.reset();
  EXPECT_FALSE(map_markers(feed_ptr(feed)).front().own);

  // However many come, the map draws a bounded number: the own marker first.
  Feed crowd;
  crowd.me = dino(1, 2, "Rex");
  for (int i = 0; i < 2000; ++i) crowd.party.push_back(dino(float(i), i % 2 ? std::optional<float>(3) : std::nullopt, "m"));
  const auto bounded = map_markers(feed_ptr(crowd));
  ASSERT_EQ(bounded.size(), map_marker_limit);
  EXPECT_TRUE(bounded.front().own);
  EXPECT_EQ(bounded[1].dino.x, 1.0f);
  EXPECT_EQ(bounded.back().dino.x, float(2 * (map_marker_limit - 1) - 1));

  View v{.zoom = 2.0f, .follow = false};
  const MapGeometry g = map_frame(v, {}, square, map_markers(feed_ptr(feed)));
  ASSERT_EQ(g.markers.size(), 2u);
  EXPECT_EQ(g.markers[0].label, "?");
  EXPECT_EQ(g.markers[0].cls, "Stego");
  EXPECT_EQ(g.markers[1].label, "Last");
  // The centre of the area shows the view centre.
  EXPECT_NEAR(g.markers[0].at.x, 280 + (40 - g.centre.x) / g.units_per_point, 1e-3);
  EXPECT_NEAR(g.markers[1].at.y, 230 + (70 - g.centre.y) / g.units_per_point, 1e-3);
}

// A party member at the player's own spot, or so near that its dot would
// touch the player's ring, is drawn just outside the ring; several on the
// spot each get their own place, none covering another; others stay put.
TEST(MapView, PartyAtThePlayersSpotStandsBesideTheRing) {
  const float units_per_point = float(map_extent / (2.0 * map_reference_width));  // zoom 2
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    const MapArea area{100, 50, 360 * scale, 360 * scale, scale};
    const Vec2f centre{100 + 180 * scale, 50 + 180 * scale};
    std::vector<MapMarker> markers = {{dino(0, 0, "Me"), true},
                                      {dino(0, 0, "Same"), false},
                                      {dino(10 * units_per_point, 0, "Right"), false},
                                      {dino(0, -100 * units_per_point, "Far"), false}};
    for (int i = 0; i < 12; ++i) markers.push_back({dino(0, 0, "Pack"), false});
    View v{.zoom = 2.0f};
    const MapGeometry g = map_frame(v, {}, area, markers);
    ASSERT_EQ(g.markers.size(), markers.size());
    const auto at = [&](std::size_t i) { return g.markers[i].at; };
    EXPECT_NEAR(at(0).x, centre.x, 1e-3);
    EXPECT_NEAR(at(0).y, centre.y, 1e-3);
    // The first on the spot goes below the ring, clear of the player's label on its right.
    EXPECT_NEAR(at(1).x, centre.x, 1e-3);
    EXPECT_NEAR(at(1).y, centre.y + 16 * scale, 1e-3);
    // One near the ring moves out along its own direction.
    EXPECT_NEAR(at(2).x, centre.x + 16 * scale, 1e-3);
    EXPECT_NEAR(at(2).y, centre.y, 1e-3);
    EXPECT_NEAR(at(3).x, centre.x, 1e-3);
    EXPECT_NEAR(at(3).y, centre.y - 100 * scale, 1e-3);
    const float clear_of_ring = (map_ring_radius + map_ring_width / 2 + map_dot_radius) * scale;
    for (std::size_t i = 1; i < g.markers.size(); ++i) {
      EXPECT_GT(std::hypot(at(i).x - centre.x, at(i).y - centre.y), clear_of_ring) << i;
      EXPECT_EQ(g.markers[i].label, markers[i].dino.name) << i;
      for (std::size_t j = 1; j < i; ++j) {
        EXPECT_GE(std::hypot(at(i).x - at(j).x, at(i).y - at(j).y), 2 * map_dot_radius * scale) << i << " " << j;
      }
    }
  }
  // Without the player on the map, members on one spot stay where they are.
  View v{.zoom = 2.0f, .follow = false};
  const MapGeometry g = map_frame(v, {}, square, {{dino(0, 0, "A"), false}, {dino(0, 0, "B"), false}});
  EXPECT_EQ(g.markers[0].at, g.markers[1].at);
}

// At a content scale of 2 every length stays in points: the same view on an
// area twice as many pixels across shows the same part of the world, and
// everything placed in points lands at twice the pixels.
TEST(MapView, ContentScaleTwoKeepsTheViewInPoints) {
  const std::vector<MapMarker> markers = {{dino(50000, -20000, "Rex"), true}, {dino(90000, 30000, "Ally"), false}};
  View one{.zoom = 2.0f};
  View two{.zoom = 2.0f};
  const MapGeometry g1 = map_frame(one, {}, square, markers);
  const MapGeometry g2 = map_frame(two, {}, {200, 100, 720, 720, 2.0f}, markers);
  EXPECT_EQ(g1.uv_min, g2.uv_min);
  EXPECT_EQ(g1.uv_max, g2.uv_max);
  EXPECT_EQ(g1.grid_step, g2.grid_step);
  ASSERT_EQ(g1.grid.size(), g2.grid.size());
  ASSERT_TRUE(g1.scale_bar && g2.scale_bar);
  EXPECT_EQ(g2.scale_bar->label, "1 km");
  EXPECT_NEAR(g2.scale_bar->x1 - g2.scale_bar->x0, 2 * (g1.scale_bar->x1 - g1.scale_bar->x0), 1e-3);
  EXPECT_NEAR(g2.scale_bar->x0 - 200, 2 * (g1.scale_bar->x0 - 100), 1e-3);
  EXPECT_NEAR(100 + 720 - g2.scale_bar->y, 2 * (50 + 360 - g1.scale_bar->y), 1e-3);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_NEAR(g2.markers[i].at.x - 200, 2 * (g1.markers[i].at.x - 100), 1e-2);
    EXPECT_NEAR(g2.markers[i].at.y - 100, 2 * (g1.markers[i].at.y - 50), 1e-2);
  }
  // A drag of 20 pixels at scale 2 pans by 10 points.
  one.follow = two.follow = false;
  map_frame(one, {.interactive = true, .dragging = true, .drag_delta = {10, 0}}, square, markers);
  map_frame(two, {.interactive = true, .dragging = true, .drag_delta = {20, 0}}, {200, 100, 720, 720, 2.0f},
            markers);
  EXPECT_FLOAT_EQ(one.pan.x, two.pan.x);
  // The scale bar needs 180 × 150 points, not pixels.
  View v;
  EXPECT_FALSE(map_frame(v, {}, {0, 0, 300, 300, 2.0f}, {}).scale_bar);
  EXPECT_TRUE(map_frame(v, {}, {0, 0, 360, 300, 2.0f}, {}).scale_bar);
}

// A pack's labels: every one stays readable, each as close to its marker as
// the others allow; labels that do not touch stay where they are.
TEST(MapView, PackLabelsMoveDownUntilNoneOverlap) {
  const auto box = [](float x, float y, float w, float h = 12) { return LabelBox{{x, y}, {w, h}}; };
  struct Case {
    const char* what;
    std::vector<LabelBox> in;
    std::vector<float> ys;
  };
  const Case cases[] = {
      {"apart", {box(0, 0, 50), box(0, 40, 50), box(80, 0, 50)}, {0, 40, 0}},
      {"two on one spot", {box(0, 0, 50), box(1, 0.5f, 50)}, {0, 14}},
      {"three in a pack", {box(0, 0, 50), box(2, 1, 50), box(4, -1, 50)}, {0, 14, 28}},
      {"below a moved one", {box(0, 0, 50), box(0, 2, 50), box(200, 0, 50), box(30, 14, 50)}, {0, 14, 0, 28}},
      {"fits in the gap below", {box(0, 0, 50), box(0, 30, 50), box(10, 5, 50)}, {0, 30, 14}},
      {"no room in the gap", {box(0, 0, 50), box(0, 20, 50), box(10, 5, 50)}, {0, 20, 34}},
      {"inside a tall one", {box(0, 0, 50, 40), box(100, 0, 50), box(0, 30, 50)}, {0, 0, 40}},
      {"listed bottom up", {box(0, 28, 50, 14), box(0, 14, 50, 14), box(0, 0, 50, 14), box(5, 0, 50)}, {28, 14, 0, 42}},
  };
  for (const Case& c : cases) {
    std::vector<LabelBox> labels = c.in;
    separate_labels(labels, 14.0f);
    ASSERT_EQ(labels.size(), c.ys.size()) << c.what;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_FLOAT_EQ(labels[i].at.y, c.ys[i]) << c.what << " label " << i;
      EXPECT_FLOAT_EQ(labels[i].at.x, c.in[i].at.x) << c.what << " label " << i;
    }
  }
}

}  // namespace
