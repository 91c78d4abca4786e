// The real binary in windowed mode against the development service with
// names in other scripts: the player's Cyrillic name is drawn in its own
// letters, not as a row of replacement glyphs. (The atlas side, every script
// and the replacement glyph itself, is checked without a window.)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dev_service.hpp"
#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr Pixel accent{199, 146, 75};  // the Growth bar

// "My Dino" opens at 12, 12 with 300 x 250 points.
struct Area {
  int x0 = 12, y0 = 12, x1 = 312, y1 = 262;
};

bool white(Pixel p) { return p.r >= 200 && p.g >= 200 && p.b >= 200; }

int accent_pixels(const Image& image, const Area& a) {
  int n = 0;
  for (int y = a.y0; y < std::min(a.y1, image.height); ++y)
    for (int x = a.x0; x < std::min(a.x1, image.width); ++x) n += distance(image.at(x, y), accent) <= 2;
  return n;
}

// The ink of each glyph of the first white line (the heading with the name):
// columns with white pixels, split where a column has none.
std::vector<int> heading_glyph_ink(const Image& image, const Area& a) {
  int top = -1;
  int bottom = -1;
  for (int y = a.y0; y < std::min(a.y1, image.height); ++y) {
    bool any = false;
    for (int x = a.x0; x < std::min(a.x1, image.width) && !any; ++x) any = white(image.at(x, y));
    if (any && top < 0) top = y;
    if (!any && top >= 0) {
      bottom = y;
      break;
    }
  }
  std::vector<int> glyphs;
  if (top < 0 || bottom < 0) return glyphs;
  int ink = 0;
  for (int x = a.x0; x < std::min(a.x1, image.width); ++x) {
    int column = 0;
    for (int y = top; y < bottom; ++y) column += white(image.at(x, y));
    if (column == 0 && ink > 0) {
      glyphs.push_back(ink);
      ink = 0;
    }
    ink += column;
  }
  if (ink > 0) glyphs.push_back(ink);
  return glyphs;
}

TEST(NamesScreenshot, CyrillicNameIsDrawnInItsOwnLetters) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const auto run_dir = dir.path / "run";
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  DevService service({"--names", "world", "--token", "tok-world", "--quiet"});
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "8000"},
                     .env = {{"APPDATA", (dir.path / "appdata").string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_ME_URL", service.base + "/api/overlay/me"},
                             {"OVERLAY_TOKEN", "tok-world"},
                             {"OVERLAY_TRANSPARENT", std::nullopt},
                             {"OVERLAY_MOCK", std::nullopt}}};
  const Area area;
  // Ready on the second capture that shows the feed: the frame that first
  // meets the names draws them as replacement glyphs, the next one (at once)
  // with the extended atlas.
  int with_feed = 0;
  Shot shot = shoot_overlay(options, dir.path, [&](const Image& image) {
    if (image.width < area.x1 || image.height < area.y1 || accent_pixels(image, area) < 100) return false;
    return ++with_feed >= 2;
  });
  EXPECT_EQ(shot.result.status, 0) << shot.result.err;
  ASSERT_TRUE(shot.image.has_value()) << "the feed never showed";

  // "Звёздочка": nine different letters. As replacement glyphs they would be
  // nine copies of one shape with the same ink.
  const std::vector<int> ink = heading_glyph_ink(*shot.image, area);
  std::string listed;
  for (const int n : ink) listed += std::to_string(n) + " ";
  std::printf("heading glyph ink: %s\n", listed.c_str());
  ASSERT_GE(ink.size(), 7u) << listed;
  const auto [least, most] = std::ranges::minmax(ink);
  EXPECT_GE(most, least * 3 / 2) << listed;
}

}  // namespace
