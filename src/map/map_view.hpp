#pragma once
// The map's geometry as numbers: from the view state, the map area and the
// markers to what the panel paints. No drawing here, so it is tested directly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "service/feed.hpp"

inline constexpr double map_half_extent = 609600.0;   // game units
inline constexpr double map_extent = 1219200.0;       // game units across the world
inline constexpr double map_reference_width = 360.0;  // points showing the world at zoom 1
inline constexpr float map_min_zoom = 1.0f;
inline constexpr float map_max_zoom = 16.0f;

struct MapMarker {
  Dino dino;
  bool own = false;
};

// The most markers the map draws: a feed brings at most 100 party members,
// and whatever else comes in, a frame's work stays bounded.
inline constexpr std::size_t map_marker_limit = 128;

// The feed's "me" (own) then the party in feed order, entries without x or y
// dropped, the first map_marker_limit of them.
std::vector<MapMarker> map_markers(const Feed* feed);

// Where the map looks, kept from frame to frame by the "Map" window.
struct MapViewport {
  float zoom = 2.0f;
  bool follow = true;  // "Follow me": the view centres on the player
  Vec2f pan;           // game units the view is moved off its centre
  std::optional<Vec2f> anchor;  // where a drag while following left the view
};

// What the pointer did over the map area this frame.
struct MapInput {
  bool interactive = false;
  bool hovered = false;
  float wheel = 0.0f;         // smoothed vertical scroll in points, positive up
  bool dragging = false;
  Vec2f drag_delta;           // pointer movement this frame in pixels
};

// The map area on screen, in pixels; scale is pixels per point (the window's
// content scale), so the view keeps its size in points on HiDPI screens.
struct MapArea {
  float left = 0, top = 0, width = 0, height = 0;
  float scale = 1.0f;
};

struct MapLine {
  Vec2f from, to;
  float width = 1.0f;
  std::uint8_t alpha = 58;  // white, straight alpha
};

struct MapScaleBar {
  float x0 = 0, x1 = 0, y = 0;  // bar ends and baseline
  std::string label;            // "1 km", "100 m"
};

// The markers' sizes in points: the player's ring (its outer edge at radius
// + width / 2) round the player's dot, and every dot.
inline constexpr float map_ring_radius = 9.0f;
inline constexpr float map_ring_width = 2.0f;
inline constexpr float map_dot_radius = 5.0f;

struct MapMarkerPlacement {
  // Where the dot is drawn. A party member whose dot would touch the player's
  // ring stands just outside it instead (one point off), in the direction it
  // lies in; members at the player's very position take places round the
  // ring, starting below it, away from the player's label.
  Vec2f at;
  bool own = false;
  std::string label;               // name, or "?"
  std::optional<std::string> cls;  // for the dot colour
};

// Everything below is in screen pixels unless it says otherwise.
struct MapGeometry {
  double units_per_point = 0;  // u
  Vec2f centre;                // view centre in game units
  Vec2f image_min, image_max;  // screen rectangle of the visible world
  Vec2f uv_min, uv_max;        // its texture coordinates
  double grid_step = 0;        // game units between grid lines
  std::vector<MapLine> grid;
  std::optional<MapScaleBar> scale_bar;
  std::vector<MapMarkerPlacement> markers;
};

// One frame of the map: applies wheel zoom, snap back and drag pan to the view
// state, then lays out the image, grid, scale bar and markers in the area.
MapGeometry map_frame(MapViewport& view, const MapInput& input, const MapArea& area,
                      const std::vector<MapMarker>& markers);

// A marker's label on screen: its top-left corner and size in pixels.
struct LabelBox {
  Vec2f at;
  Vec2f size;
};

// Party members travel together, so their labels would print over each other:
// every label that overlaps one placed before it moves down by a line until it
// overlaps none. The first label never moves. One walk per label over the
// labels placed before it, sorted by their top edge.
void separate_labels(std::vector<LabelBox>& labels, float line_height);

// Toolbar actions.
float zoom_clamped(float zoom);
void map_zoom_out(MapViewport& view);  // "−": divide by 1.25
void map_zoom_in(MapViewport& view);   // "+": multiply by 1.25
void map_reset(MapViewport& view);     // zoom 1, pan and anchor cleared, follow kept
void map_follow_changed(MapViewport& view);
std::string zoom_label(float zoom);    // "2.0×"

// Nice step of 1, 2 or 5 times a power of ten, at least target (in metres).
double nice_step(double target);

// Alpha of the five detail images for a detail_opacity value.
std::uint8_t detail_alpha(float detail_opacity);
