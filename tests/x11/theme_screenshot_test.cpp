// The real binary in windowed mode on the test X server: a few pixels of the
// theme as they reach the screen (the window fill over the windowed
// background, a window outline, a button at rest).
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr Pixel windowed_background{16, 22, 30};
// (18, 22, 18) at alpha 214 over the windowed background.
constexpr Pixel window_fill_on_background{18, 22, 20};
constexpr Pixel outline{48, 56, 47};
constexpr Pixel button_rest_fill{25, 29, 24};
constexpr Pixel text_colour{221, 213, 191};

TEST(ThemeScreenshot, WindowedOverlayShowsTheThemeColours) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const auto run_dir = dir.path / "run";
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  RunOptions options{.args = {"--windowed", "--mock", "--auto-close-ms", "6000"},
                     .env = {{"APPDATA", (dir.path / "appdata").string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_TRANSPARENT", std::nullopt},
                             {"OVERLAY_MOCK", std::nullopt}}};
  // Wait for the window, then for a drawn frame.
  Shot shot = shoot_overlay(options, dir.path, [](const Image& image) {
    return image.width > 700 && image.height > 400 &&
           distance(image.at(image.width - 20, image.height - 20), windowed_background) <= 1;
  });
  const std::string& window = shot.window;
  const RunResult& result = shot.result;
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_FALSE(window.empty()) << "no overlay window appeared";
  ASSERT_TRUE(shot.image.has_value()) << "no screenshot";
  const Image& image = *shot.image;

  // The full-window panel in windowed mode.
  EXPECT_LE(distance(image.at(image.width - 20, image.height - 20), windowed_background), 1);
  // "Map" (always shown at 330, 12, 360 x 360): its 1-point outline and, in
  // its inner margin, the window fill with the background showing through.
  EXPECT_LE(distance(image.at(330, 300), outline), 2);
  EXPECT_LE(distance(image.at(334, 300), window_fill_on_background), 1);

  // The control row's buttons at rest, at the top edge (the panel has no
  // margin): a fill of (25, 29, 24) inside a (48, 56, 47) outline, light text.
  const int row_y = 4;
  int first_fill = -1;
  int fill_pixels = 0;
  for (int x = 0; x < image.width; ++x) {
    if (distance(image.at(x, row_y), button_rest_fill) == 0) {
      if (first_fill < 0) first_fill = x;
      ++fill_pixels;
    }
  }
  ASSERT_GE(first_fill, 1) << "no button at rest in the control row";
  EXPECT_GE(fill_pixels, 30);
  EXPECT_LE(distance(image.at(first_fill - 1, row_y), outline), 1);
  EXPECT_LE(distance(image.at(first_fill + 4, 0), outline), 1) << "top edge of the button";
  int closest_to_text = 255;
  for (int y = 1; y < 22; ++y)
    for (int x = first_fill; x < first_fill + 60 && x < image.width; ++x)
      closest_to_text = std::min(closest_to_text, distance(image.at(x, y), text_colour));
  EXPECT_LE(closest_to_text, 24) << "the button's text is drawn in the theme's text colour";
}

}  // namespace
