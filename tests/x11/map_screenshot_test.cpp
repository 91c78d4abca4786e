// The real binary in windowed mode: the terrain texture reaches the map area,
// and with every layer switched off the same area shows only the background.
#include <sys/stat.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr Pixel map_background{14, 22, 30};
constexpr Pixel windowed_background{16, 22, 30};
constexpr Pixel window_fill_on_background{18, 22, 20};

// A patch in the upper right of the map area ("Map" opens at 330, 12 below
// the control row with 360 x 360 points; the toolbar takes its top rows),
// clear of the markers at the centre and of the scale bar at the bottom left.
struct Patch {
  int x0 = 560, y0 = 150, x1 = 670, y1 = 220;
};

Image shoot_map(const TempDir& dir, const std::optional<std::string>& settings) {
  const auto run_dir = dir.path / "run";
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  const auto appdata = dir.path / "appdata";
  if (settings) write_file(appdata / "The Tarnwick" / "Overlay" / "overlay-settings.json", *settings);
  RunOptions options{.args = {"--windowed", "--mock", "--auto-close-ms", "4000"},
                     .env = {{"APPDATA", appdata.string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_TRANSPARENT", std::nullopt}}};
  const Patch p;
  // Ready once the frame is painted (the windowed background shows) and the
  // map area holds something other than the window's own fill.
  Shot shot = shoot_overlay(options, dir.path, [&](const Image& image) {
    if (image.width <= p.x1 || image.height <= p.y1) return false;
    const Pixel probe = image.at((p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2);
    return distance(image.at(image.width - 20, image.height - 20), windowed_background) <= 1 &&
           distance(probe, window_fill_on_background) > 3;
  });
  EXPECT_EQ(shot.result.status, 0) << shot.result.err;
  if (!shot.image) ADD_FAILURE() << "the map area was never painted";
  return shot.image.value_or(Image{});
}

TEST(MapScreenshot, TerrainIsDrawnInTheMapArea) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const Image image = shoot_map(dir, std::nullopt);
  ASSERT_GT(image.width, 0);
  const Patch p;
  std::set<int> colours;
  int near_background = 0;
  for (int y = p.y0; y < p.y1; ++y) {
    for (int x = p.x0; x < p.x1; ++x) {
      const Pixel px = image.at(x, y);
      colours.insert(px.r << 16 | px.g << 8 | px.b);
      if (distance(px, map_background) <= 4) ++near_background;
    }
  }
  EXPECT_GT(colours.size(), 200u) << "a map image has many colours";
  EXPECT_LT(near_background, (p.x1 - p.x0) * (p.y1 - p.y0) / 20);
}

TEST(MapScreenshot, NoLayersLeaveTheBackground) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const Image image = shoot_map(dir, R"({"terrain": false, "contours": false, "grid": false,
      "canopy": false, "rocks": false, "infrastructure": false, "structures": false})");
  ASSERT_GT(image.width, 0);
  const Patch p;
  for (int y = p.y0; y < p.y1; y += 7) {
    for (int x = p.x0; x < p.x1; x += 7) {
      ASSERT_LE(distance(image.at(x, y), map_background), 2) << x << "," << y;
    }
  }
}

}  // namespace
