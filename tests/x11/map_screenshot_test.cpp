// The real binary in windowed mode: the terrain texture reaches the map area,
// with every layer switched off the same area shows only the background, and
// a marker's label stays readable over the brightest terrain.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/http_server.hpp"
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

// The brightest stretch of the default layers (terrain under canopy and rock
// at their default opacity), found by averaging the composited images over
// label-sized windows: light grass and rock east of the centre, south of the
// equator line.
constexpr double bright_x = 300000.0;
constexpr double bright_y = 266000.0;
constexpr Pixel own_ring{199, 146, 75};

int luminance(Pixel p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }

int median(std::vector<int> values) {
  if (values.empty()) return -1;
  std::ranges::nth_element(values, values.begin() + values.size() / 2);
  return values[values.size() / 2];
}

TEST(MapScreenshot, MarkerLabelStandsOutOverTheBrightestTerrain) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const std::string feed = R"({"ok": true, "is_admin": false, "me": {"name": "Velmora",
      "cls": "Tyrannosaurus", "x": )" + std::to_string(bright_x) + R"(, "y": )" +
                           std::to_string(bright_y) + "}}";
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(feed, "application/json");
    });
  });
  const auto run_dir = dir.path / "run";
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "6000"},
                     .env = {{"APPDATA", (dir.path / "appdata").string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_ME_URL", server.url("/api/overlay/me")},
                             {"OVERLAY_TOKEN", "tok-bright"},
                             {"OVERLAY_TRANSPARENT", std::nullopt},
                             {"OVERLAY_MOCK", std::nullopt}}};
  // The own marker (amber ring and dot) sits at the centre of the map area
  // while "Follow me" is on; ready once it is drawn.
  int ring_x = 0;
  int ring_y = 0;
  Shot shot = shoot_overlay(options, dir.path, [&](const Image& image) {
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (distance(image.at(x, y), own_ring) <= 2) sx += x, sy += y, ++n;
    if (n < 60) return false;
    ring_x = static_cast<int>(sx / n);
    ring_y = static_cast<int>(sy / n);
    return true;
  });
  EXPECT_EQ(shot.result.status, 0) << shot.result.err;
  ASSERT_TRUE(shot.image.has_value()) << "the own marker never showed";
  const Image& image = *shot.image;

  // The label: 11 points of white text from 8 points right of the marker,
  // centred on it (the box starts clear of the ring). Its text pixels are the
  // brightest there: thin strokes, so they are smoothed towards what lies
  // beside them.
  const int x0 = ring_x + 11, x1 = ring_x + 70;
  const int y0 = ring_y - 8, y1 = ring_y + 8;
  ASSERT_TRUE(y0 >= 10 && x1 + 10 <= image.width && y1 + 10 <= image.height) << ring_x << "," << ring_y;
  struct Lit {
    int lum, x, y;
  };
  std::vector<Lit> box;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) box.push_back({luminance(image.at(x, y)), x, y});
  std::ranges::sort(box, std::greater{}, &Lit::lum);
  box.resize(30);

  // Each text pixel against the darkest pixel touching it: a stroke stands out
  // when something dark runs beside it. Contrast as the ratio of relative
  // luminances (the web's accessibility rule asks 4.5 for body text).
  const auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  std::vector<int> text, ratio_x100, beyond;
  for (const Lit& p : box) {
    int darkest = 255;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, luminance(image.at(p.x + dx, p.y + dy)));
    text.push_back(p.lum);
    ratio_x100.push_back(static_cast<int>(100 * (linear(p.lum) + 0.05) / (linear(darkest) + 0.05)));
  }
  // The terrain a little further out, beyond any halo or backing.
  for (int y = y0 - 10; y < y1 + 10; ++y) {
    for (int x = x0; x < x1 + 10; ++x) {
      int nearest = 99;
      for (const Lit& p : box) nearest = std::min(nearest, std::max(std::abs(p.x - x), std::abs(p.y - y)));
      if (nearest >= 6 && nearest <= 9) beyond.push_back(luminance(image.at(x, y)));
    }
  }
  const int text_lum = median(text), ratio = median(ratio_x100), terrain = median(beyond);
  std::printf("label at %d,%d: text %d, contrast %.2f to what touches it, terrain beyond %d\n", ring_x,
              ring_y, text_lum, ratio / 100.0, terrain);
  // The premise: the terrain round the label is the bright kind.
  EXPECT_GE(terrain, 130);
  EXPECT_GE(text_lum, 150) << "no white label right of the marker";
  EXPECT_GE(ratio, 450);
}

}  // namespace
