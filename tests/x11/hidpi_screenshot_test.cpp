// The real binary on a screen with a content scale of 2 (Xft.dpi 192): the
// window has its size in points, and its picture is the picture at scale 1
// drawn at twice the pixels: windows, texts and the map's view alike.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"

namespace {

constexpr Pixel windowed_background{16, 22, 30};
constexpr Pixel window_fill_on_background{18, 22, 20};

// The display must stay connected: Xvfb resets the server, and with it the
// root's properties, when its last client disconnects.
void set_xft_dpi(TestDisplay& display, const std::string& dpi) {
  const std::string resources = "Xft.dpi:\t" + dpi + "\n";
  display.set_property(display.root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                       static_cast<std::uint32_t>(resources.size()), resources.data());
  display.sync();
}

// The windowed overlay on the mock feed, once its map shows the terrain.
Image shoot(const TempDir& dir, int scale) {
  const auto run_dir = dir.path / ("run" + std::to_string(scale));
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  RunOptions options{.args = {"--windowed", "--mock", "--auto-close-ms", "5000"},
                     .env = {{"APPDATA", (dir.path / "appdata").string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_TRANSPARENT", std::nullopt}}};
  // A point in the upper right of the map area, clear of markers and scale bar.
  const int probe_x = 620 * scale;
  const int probe_y = 170 * scale;
  Shot shot = shoot_overlay(options, dir.path, [&](const Image& image) {
    if (image.width <= probe_x || image.height <= probe_y) return false;
    return distance(image.at(image.width - 20, image.height - 20), windowed_background) <= 1 &&
           distance(image.at(probe_x, probe_y), window_fill_on_background) > 3;
  });
  EXPECT_EQ(shot.result.status, 0) << shot.result.err;
  if (!shot.image) ADD_FAILURE() << "the map was never painted at scale " << scale;
  return shot.image.value_or(Image{});
}

// Mean of the largest channel difference between small and big halved (2 × 2 averages).
double mean_difference(const Image& small, const Image& big) {
  double sum = 0;
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      Pixel avg;
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const Pixel p = big.at(2 * x + dx, 2 * y + dy);
        avg.r += p.r;
        avg.g += p.g;
        avg.b += p.b;
      }
      avg = {avg.r / 4, avg.g / 4, avg.b / 4};
      sum += distance(avg, small.at(x, y));
    }
  }
  return sum / (double(small.width) * small.height);
}

TEST(HiDpiScreenshot, ScaleTwoIsScaleOneAtTwiceThePixels) {
  BareXServer server("2560x1600x24");
  ScopedEnv on_server("DISPLAY", server.display);
  TestDisplay display;
  TempDir dir;
  const Image one = shoot(dir, 1);
  set_xft_dpi(display, "192");
  const Image two = shoot(dir, 2);
  ASSERT_GT(one.width, 0);
  ASSERT_GT(two.width, 0);
  EXPECT_EQ(one.width, 960);
  EXPECT_EQ(one.height, 680);
  ASSERT_EQ(two.width, 2 * one.width) << "960 points wide";
  ASSERT_EQ(two.height, 2 * one.height) << "680 points high";
  const double difference = mean_difference(one, two);
  EXPECT_LT(difference, 6.0);
  if (const char* keep = std::getenv("OVERLAY_TEST_KEEP_SHOTS")) {
    std::filesystem::copy_file(dir.path / "shot.ppm", std::filesystem::path(keep) / "scale-2.ppm",
                               std::filesystem::copy_options::overwrite_existing);
  }
  RecordProperty("mean_difference", std::to_string(difference));
}

}  // namespace
