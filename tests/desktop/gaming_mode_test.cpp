// The Steam Deck's gaming mode as a player meets it, on the stand-in that
// run-under.sh builds for "gamescope": Xvfb servers dressed as gamescope's
// XWayland servers (server 0 in GAMESCOPE_SERVER0, the game's server in
// DISPLAY, a server 0 of another gamescope, a plain server, and the game's
// server of a gamescope without its server 0 in GAMESCOPE_LONELY). The real
// overlay is started as from the game's launch options. No gamescope runs
// here: what it composites, where it routes keys and which overlay it paints
// are not checked; the overlay's side of the contract is.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform_linux/x11.hpp"
#include "screen.hpp"
#include "support/launched_overlay.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/waiting.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t game_app_id = 4000;
constexpr std::uint32_t steam_app_id = 769;  // Steam's own screens
// A 4:3 game on the Deck's 1280x800 output: gamescope scales it to
// 1067x800 and centres it, leaving bars of about 107 pixels left and right.
constexpr std::uint16_t game_width = 1024;
constexpr std::uint16_t game_height = 768;
constexpr std::int32_t picture_left = 107;
constexpr std::int32_t picture_right = 1173;
constexpr std::int32_t edge_slack = 3;  // the picture's rounding

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A connection to a display other than DISPLAY.
std::unique_ptr<TestDisplay> connect(const std::string& display) {
  std::unique_ptr<TestDisplay> connected;
  std::thread([&] {
    ScopedEnv to("DISPLAY", display);
    connected = std::make_unique<TestDisplay>();
  }).join();
  return connected;
}

// A viewable window of this program among the root's children.
std::optional<xcb_window_t> our_window(const TestDisplay& d) {
  const std::string overlay_class("the-tarnwick-overlay\0", 21);
  for (const xcb_window_t w : children_of(d.c(), d.root)) {
    if (d.viewable(w) && d.x11.read_text(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).starts_with(overlay_class)) {
      return w;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> card32(const TestDisplay& d, xcb_window_t w, const std::string& name) {
  const std::vector<std::uint32_t> values = d.x11.read_cardinals(w, d.atom(name));
  if (values.empty()) return std::nullopt;
  return values.front();
}

// The overlay's own pixels with some alpha, by column band: what the player
// would see of it over the game.
struct Painted {
  std::size_t inside = 0;   // within the game's picture
  std::size_t outside = 0;  // in the bars beside it
};
std::optional<Painted> painted(const TestDisplay& d, xcb_window_t w) {
  const auto picture = capture(d.c(), w, {0, 0, d.width, d.height});
  if (!picture) return std::nullopt;
  Painted p;
  for (std::int32_t y = 0; y < picture->height; ++y) {
    for (std::int32_t x = 0; x < picture->width; ++x) {
      if ((picture->at(x, y) >> 24) == 0) continue;
      const bool beside = x < picture_left - edge_slack || x >= picture_right + edge_slack;
      ++(beside ? p.outside : p.inside);
    }
  }
  return p;
}

// What of the overlay gamescope would paint: a window of ours mapped on
// server 0 with the external overlay's flag and a non-zero opacity, and its
// panels drawn in the game's picture with nothing in the bars. Without a
// compositor, a window just mapped holds what lay under it until its first
// picture (opaque everywhere), so that counts as nothing drawn yet.
bool panels_on_screen(const TestDisplay& zero, Painted* seen = nullptr) {
  const auto w = our_window(zero);
  if (!w || card32(zero, *w, "GAMESCOPE_EXTERNAL_OVERLAY") != 1u) return false;
  if (card32(zero, *w, "_NET_WM_WINDOW_OPACITY").value_or(0) == 0) return false;
  const auto p = painted(zero, *w);
  if (p && seen) *seen = *p;
  return p && p->inside > 5000 && p->outside == 0;
}

class GamingMode : public testing::Test {
 protected:
  void SetUp() override {
    if (env_or_empty("DESKTOP_WM") != "gamescope") GTEST_SKIP() << "runs on run-under.sh's gamescope stand-in";
    game_display = env_or_empty("DISPLAY");
    zero = connect(env_or_empty("GAMESCOPE_SERVER0"));
    game = connect(game_display);
    zero->set_card32(zero->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {game_app_id});
    zero->sync();
  }
  // The game's window at the top-left of its server, with the input focus
  // gamescope gives the game it shows.
  xcb_window_t start_game() {
    const xcb_window_t w = game->create({.wm_class = bytes_of("TheIsle"), .x = 0, .y = 0,
                                         .width = game_width, .height = game_height});
    xcb_set_input_focus(game->c(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    game->sync();
    return w;
  }
  std::string game_display;
  std::unique_ptr<TestDisplay> zero;
  std::unique_ptr<TestDisplay> game;
};

}  // namespace

// Started with --with-game before the game: nothing shows until the game's
// window comes; then the overlay is gamescope's external overlay on server 0,
// its panels inside the game's picture; F1 on the game's server hides and
// shows them, Steam's own screens hide them; it ends once the game has gone.
TEST_F(GamingMode, TheOverlayComesWithTheGameOnServerZeroAndLeavesWithIt) {
  LaunchedOverlay overlay({"--with-game", "--mock"}, {{"DISPLAY", game_display}});
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(our_window(*zero)) << "shown before the game";

  const xcb_window_t game_window = start_game();
  ASSERT_TRUE(wait_until([&] { return our_window(*zero).has_value(); }, 30s)) << (overlay.said(""), overlay.err);
  EXPECT_TRUE(overlay.said("goes on its server 0, " + env_or_empty("GAMESCOPE_SERVER0") + ",")) << overlay.err;
  const xcb_window_t window = *our_window(*zero);
  EXPECT_EQ(card32(*zero, window, "GAMESCOPE_EXTERNAL_OVERLAY"), 1u);
  // Mapped and then placed over the whole output, in the one styling step.
  EXPECT_TRUE(wait_until([&] { return window_rect(zero->x11, window) == PixelRect{0, 0, zero->width, zero->height}; },
                         30s));
  // Nothing of ours on the game's server.
  EXPECT_FALSE(our_window(*game));

  // The panels over the game's picture, none in the bars beside it.
  Painted seen;
  ASSERT_TRUE(wait_until([&] { return panels_on_screen(*zero, &seen); }, 30s))
      << "last seen: " << seen.inside << " pixels painted in the picture, " << seen.outside
      << " in the bars beside it\n" << (overlay.said(""), overlay.err);

  // F1 where gamescope sends the keys: the game's server.
  press_key(game->c(), XK_F1, false);
  EXPECT_TRUE(wait_until([&] { return !panels_on_screen(*zero); }, 30s)) << "F1 left the panels on screen\n" << (overlay.said(""), overlay.err);
  press_key(game->c(), XK_F1, false);
  EXPECT_TRUE(wait_until([&] { return panels_on_screen(*zero); }, 30s)) << "F1 did not bring them back\n" << (overlay.said(""), overlay.err);
  // Shift+F1: no interact mode, and the panels stay click-through.
  press_key(game->c(), XK_F1, true);
  EXPECT_TRUE(wait_until([&] { return overlay.said("interact mode does not exist under gamescope"); }, 30s))
      << overlay.err;
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(input_shape(zero->c(), window).empty()) << "the window takes input";

  // Steam's own screens up, then the game again.
  zero->set_card32(zero->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {steam_app_id});
  zero->sync();
  EXPECT_TRUE(wait_until([&] { return !panels_on_screen(*zero); }, 30s)) << "shown over Steam's screens\n" << (overlay.said(""), overlay.err);
  zero->set_card32(zero->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {game_app_id});
  zero->sync();
  EXPECT_TRUE(wait_until([&] { return panels_on_screen(*zero); }, 30s)) << "not back with the game\n" << (overlay.said(""), overlay.err);

  // The player quits the game: the overlay leaves server 0 and ends.
  game->destroy(game_window);
  EXPECT_TRUE(wait_until([&] { return !our_window(*zero); }, 15s)) << "still on server 0 after the game\n" << (overlay.said(""), overlay.err);
  const RunResult ended = overlay.process.wait(20s);
  EXPECT_EQ(ended.status, 0) << overlay.err << ended.err;
}

// --watch from the launch options: an overlay that crashed is started again,
// back on server 0.
TEST_F(GamingMode, TheWatcherStartsACrashedOverlayAgainOnServerZero) {
  const xcb_window_t game_window = start_game();
  LaunchedOverlay watcher({"--watch", "--mock"}, {{"DISPLAY", game_display}});
  ASSERT_TRUE(wait_until([&] { return panels_on_screen(*zero); }, 30s)) << (watcher.said(""), watcher.err);
  const std::vector<int> first = children_of_process(watcher.process.pid());
  ASSERT_EQ(first.size(), 1u) << (watcher.said(""), watcher.err);
  ::kill(first.front(), SIGKILL);
  EXPECT_TRUE(wait_until([&] {
    const std::vector<int> now = children_of_process(watcher.process.pid());
    return now.size() == 1 && now.front() != first.front() && panels_on_screen(*zero);
  }, 30s)) << (watcher.said(""), watcher.err);
  EXPECT_FALSE(our_window(*game));
  ::kill(watcher.process.pid(), SIGTERM);
  const RunResult ended = watcher.process.wait(20s);
  EXPECT_EQ(ended.status, 0) << watcher.err << ended.err;
  EXPECT_FALSE(our_window(*zero));
  game->destroy(game_window);
}

// A game server whose gamescope has no server 0 among the local X servers:
// one line, and the overlay runs on the game's server as on a desktop.
TEST_F(GamingMode, WithoutItsServerZeroTheOverlayRunsOnTheGamesServer) {
  const std::string lonely_display = env_or_empty("GAMESCOPE_LONELY");
  ASSERT_FALSE(lonely_display.empty());
  const std::unique_ptr<TestDisplay> lonely = connect(lonely_display);
  const xcb_window_t w =
      lonely->create({.wm_class = bytes_of("TheIsle"), .x = 0, .y = 0, .width = 1024, .height = 768});
  xcb_set_input_focus(lonely->c(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  lonely->sync();
  LaunchedOverlay overlay({"--overlay", "--mock", "--auto-close-ms", "30000"}, {{"DISPLAY", lonely_display}});
  EXPECT_TRUE(wait_until([&] {
    return overlay.said("but its server 0 is not among the local X servers; running on " + lonely_display);
  }, 20s)) << overlay.err;
  EXPECT_TRUE(wait_until([&] { return our_window(*lonely).has_value(); }, 20s)) << overlay.err;
  EXPECT_FALSE(our_window(*zero));
}
