// The real binary in windowed mode against the development service with
// names in other scripts: the player's Cyrillic name is drawn in its own
// letters, not as a row of replacement glyphs; and at a content scale of 2
// a feed with as many different ideographs as it can carry still leaves
// every text drawn. (The atlas side, every script and the replacement glyph
// itself, is checked without a window.)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/dev_service.hpp"
#include "support/http_server.hpp"
#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

constexpr Pixel accent{199, 146, 75};  // the Growth bar

// "My Dino" opens at 12, 12 with 300 x 250 points.
struct Area {
  int x0 = 12, y0 = 12, x1 = 312, y1 = 262;
  Area scaled(int k) const { return {x0 * k, y0 * k, x1 * k, y1 * k}; }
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

// count different ideographs from `next` on.
std::string ideographs(unsigned& next, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i, ++next) {
    text += static_cast<char>(0xE0 | (next >> 12));
    text += static_cast<char>(0x80 | ((next >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (next & 0x3F));
  }
  return text;
}

// The most different characters a feed brings through the reader's cuts: a
// 42-ideograph name for the player and each of 100 party members (128 bytes),
// 21-ideograph species (64 bytes) in 100 vault slots, 6,342 in all. At
// scale 2 the atlas must stay within the renderer's texture limit and its
// upload be taken, or no text draws at all.
std::string ideograph_feed() {
  unsigned next = 0x4E00;
  const auto dino = [&](double x) {
    return nlohmann::json{{"name", ideographs(next, 42)}, {"cls", "Tyrannosaurus"}, {"growth", 0.5},
                          {"health", 0.9}, {"x", x}, {"y", 0.0}, {"z", 0.0}};
  };
  nlohmann::json feed{{"ok", true}, {"is_admin", true}, {"me", dino(0.0)}};
  for (int i = 0; i < 100; ++i) feed["party"].push_back(dino(100.0 * i));
  for (unsigned slot = 1; slot <= 100; ++slot) {
    feed["dinosaurs"]["slots"].push_back({{"slot", slot}, {"state", "stored"}, {"species", ideographs(next, 21)}});
  }
  return feed.dump();
}

TEST(NamesScreenshot, AFeedFullOfIdeographsLeavesEveryTextDrawnAtScaleTwo) {
  BareXServer server("2560x1600x24");
  ScopedEnv on_server("DISPLAY", server.display);
  TestDisplay display;  // keeps the server from resetting (and forgetting Xft.dpi)
  const std::string resources = "Xft.dpi:\t192\n";
  display.set_property(display.root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                       static_cast<std::uint32_t>(resources.size()), resources.data());
  display.sync();
  TempDir dir;
  const auto run_dir = dir.path / "run";
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  const std::string feed = ideograph_feed();
  LocalHttpServer service([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(feed, "application/json");
    });
  });
  RunOptions options{.args = {"--windowed", "--auto-close-ms", "6000"},
                     .env = {{"APPDATA", (dir.path / "appdata").string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_ME_URL", service.url("/api/overlay/me")},
                             {"OVERLAY_TOKEN", "tok-ideographs"},
                             {"OVERLAY_TRANSPARENT", std::nullopt},
                             {"OVERLAY_MOCK", std::nullopt}}};
  const Area area = Area{}.scaled(2);
  // Ready once the Growth bar and the heading's ideographs show: both come
  // from the font texture (fills use its white pixel), so neither draws
  // without it. The frame that first meets the names draws each as the same
  // fallback glyph; the ideographs differ.
  const auto different_glyphs = [](const std::vector<int>& ink) {
    if (ink.size() < 7) return false;
    const auto [least, most] = std::ranges::minmax(ink);
    return most >= least * 3 / 2;
  };
  Shot shot = shoot_overlay(options, dir.path, [&](const Image& image) {
    return image.width >= area.x1 && image.height >= area.y1 && accent_pixels(image, area) >= 400 &&
           different_glyphs(heading_glyph_ink(image, area));
  });
  EXPECT_EQ(shot.result.status, 0) << shot.result.err;
  ASSERT_TRUE(shot.image.has_value()) << "the texts never drew\n" << shot.result.err;
  const std::vector<int> ink = heading_glyph_ink(*shot.image, area);
  std::string listed;
  for (const int n : ink) listed += std::to_string(n) + " ";
  std::printf("heading glyph ink: %s\n", listed.c_str());
  if (const char* keep = std::getenv("OVERLAY_TEST_KEEP_SHOTS")) {
    std::filesystem::copy_file(dir.path / "shot.ppm", std::filesystem::path(keep) / "ideographs-scale-2.ppm",
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(shot.result.err.find("refused"), std::string::npos) << shot.result.err;
}

}  // namespace
