// What a player notices of the real overlay on a real desktop: the binary in
// overlay mode over a "game" window, on the private X server and window
// manager that run-under.sh started (DESKTOP_WM names it). Everything is
// observed from outside: geometry, stacking, focus, the input shape, where
// clicks land and the overlay's own pixels.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform_linux/x11.hpp"
#include "screen.hpp"
#include "support/child_guard.hpp"
#include "support/dev_service.hpp"
#include "support/fake_browser.hpp"
#include "support/launched_overlay.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr PixelRect game_start{200, 150, 1024, 700};
// Inside the "Map" window (330, 12, 360 × 360 points) below its title bar,
// in the overlay window's coordinates.
constexpr xcb_rectangle_t map_area{340, 40, 340, 320};
// A point of the overlay outside every panel and button, from its top-left corner.
constexpr std::int16_t empty_x = 500;
constexpr std::int16_t empty_y = 450;
// The test game's own pixels: a green that nothing of the overlay uses.
constexpr std::uint32_t game_colour = 0x3c8a4f;
// The "My Dino" and "Map" windows, from the overlay's top-left corner.
constexpr xcb_rectangle_t panels_area{0, 0, 700, 380};

std::string desktop_wm() {
  const char* wm = std::getenv("DESKTOP_WM");
  return wm ? wm : "";
}

// A behaviour the window manager cannot provide at all is reported as an
// expected failure (a skip whose text the support table shows).
// weston's XWayland window manager takes override-redirect only from a
// window's creation, which GLFW cannot set, and places managed windows itself
// without an always-on-top state.
// The overlay itself works there (placed over the game, above it, painted,
// click-through); what the suite cannot do is drive the session.
constexpr const char* weston_limit =
    "weston ignores _NET_ACTIVE_WINDOW requests, XTEST input does not reach it and it does not "
    "let a client move its managed window, so the test cannot give the game the focus, press "
    "keys or move the game there";

// Under a rootless XWayland server the root window has no picture.
constexpr const char* no_screen_picture =
    "the screen cannot be captured: a rootless XWayland server has no picture of its root "
    "window and the Wayland compositor offers a test client no screenshot";

// How often the screen checks repeat a change (DESKTOP_REPEAT, default 2):
// a picture that reaches the screen only now and then fails one of them.
int desktop_repeat() {
  const char* text = std::getenv("DESKTOP_REPEAT");
  const int n = text ? std::atoi(text) : 2;
  return n > 0 ? n : 2;
}

// i3 tiles the game to the whole output: a client cannot move or resize it.
bool tiling() { return desktop_wm() == "i3"; }

#define EXPECTED_FAILURE_UNDER(wm, reason)                                     \
  do {                                                                         \
    if (desktop_wm() == (wm)) GTEST_SKIP() << "expected failure: " << reason; \
  } while (0)

#define REQUIRE_SCREEN_PICTURE(c, root)                                         \
  do {                                                                          \
    if (!screen_readable((c), (root)))                                          \
      GTEST_SKIP() << "expected failure: " << no_screen_picture;                \
  } while (0)

bool has_window_manager(const X11& x11) {
  static constexpr std::string_view names[] = {"_NET_SUPPORTING_WM_CHECK"};
  const auto check = intern_atoms(x11.c(), names);
  return check && !x11.read_window_ids(x11.root, check->front()).empty();
}

xcb_window_t input_focus(xcb_connection_t* c) {
  const auto reply = await_reply(c, xcb_get_input_focus(c), xcb_get_input_focus_reply);
  return reply ? reply->focus : XCB_NONE;
}

// The window manager's idea of the active window, else the X input focus.
xcb_window_t active_or_focus(const X11& x11) {
  const auto active = x11.read_window_ids(x11.root, x11.atoms.net_active_window);
  if (!active.empty() && active[0] != 0) return active[0];
  return input_focus(x11.c());
}

// Makes w the active window the way a player's click or Alt+Tab would.
void give_focus(TestDisplay& display, const X11& x11, xcb_window_t w) {
  if (has_window_manager(x11)) {
    display.activate(w);
  } else {
    xcb_set_input_focus(display.c(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    display.sync();
  }
}

// upper is stacked above lower among the root's children.
bool stacked_above(const TestDisplay& display, xcb_window_t upper, xcb_window_t lower) {
  const std::vector<xcb_window_t> order = children_of(display.c(), display.root);
  const auto at = [&](xcb_window_t w) {
    return std::ranges::find(order, top_level_of(display.c(), display.root, w)) - order.begin();
  };
  return at(upper) > at(lower);
}

// Share (0..1) of the pixels of the overlay's own image in area that are
// painted, i.e. not fully transparent; -1 when the image cannot be read. An
// opaque overlay (a server without a usable visual with alpha) is cut to its
// panels, and what the server gives for it outside its shape is undefined (a
// multi-screen Xinerama Xvfb gives the pixels last drawn there): only the
// pixels inside the shape count as painted.
double painted_share(xcb_connection_t* c, xcb_window_t window, xcb_rectangle_t area) {
  const std::optional<Picture> picture = capture(c, window, area);
  if (!picture || picture->pixels.empty()) return -1;
  const bool opaque = picture->depth != 32;
  const std::uint32_t mask = opaque ? 0x00ffffffu : 0xffffffffu;
  const std::vector<xcb_rectangle_t> shape = opaque ? bounding_shape(c, window) : std::vector<xcb_rectangle_t>{};
  const auto shown = [&](int x, int y) {
    return !opaque || std::ranges::any_of(shape, [&](const xcb_rectangle_t& r) {
      return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    });
  };
  std::size_t painted = 0;
  for (std::int32_t y = 0; y < picture->height; ++y) {
    for (std::int32_t x = 0; x < picture->width; ++x) {
      painted += (picture->at(x, y) & mask) != 0 && shown(area.x + x, area.y + y) ? 1 : 0;
    }
  }
  return static_cast<double>(painted) / static_cast<double>(picture->pixels.size());
}

// The overlay and, under a reparenting window manager, its frame let every click through.
bool passes_clicks(const TestDisplay& display, xcb_window_t overlay) {
  const xcb_window_t outer = top_level_of(display.c(), display.root, overlay);
  return input_shape(display.c(), overlay).empty() && input_shape(display.c(), outer).empty();
}

// A click at a point of the overlay; the window the game's connection saw it on, if any.
std::optional<xcb_window_t> click_at(TestDisplay& display, std::int16_t x, std::int16_t y,
                                     std::chrono::milliseconds wait) {
  next_button_press(display.c(), 0ms);  // forget earlier events
  fake_click(display.c(), display.root, x, y);
  return next_button_press(display.c(), wait);
}

// The overlay over the game, never outliving a stuck test, and its window once found.
std::vector<std::string> with_auto_close(std::vector<std::string> args) {
  args.insert(args.end(), {"--auto-close-ms", "180000"});
  return args;
}

struct OverlayRun {
  Clock::time_point started = Clock::now();
  LaunchedOverlay launched;
  std::optional<xcb_window_t> window;

  OverlayRun(std::vector<std::string> args, ProgramEnv env) : launched(with_auto_close(std::move(args)), std::move(env)) {}
  RunResult end(std::chrono::milliseconds timeout) { return launched.process.wait(timeout); }
  bool find(const X11& x11, const TestDisplay& display) {
    window = launched.find_window(x11, display.c(), 30s);
    return window.has_value();
  }
};

// One overlay over one game for the whole suite: the cases run in order, as a
// player's session would.
struct Session {
  TestDisplay display;
  X11* x11 = thread_x11();
  xcb_window_t game = 0;
  std::unique_ptr<OverlayRun> overlay;
};
std::unique_ptr<Session> session;

class Desktop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    session = std::make_unique<Session>();
    Session& s = *session;
    if (s.x11 == nullptr) return;
    // A compositor that is about to take the screen has it before the game comes.
    if (std::getenv("DESKTOP_COMPOSITOR") != nullptr) {
      wait_until([&] { return compositor_present(s.display.c()); }, 20s);
    }
    s.game = s.display.create({.wm_class = bytes_of("TheIsle"),
                               .x = static_cast<std::int16_t>(game_start.x),
                               .y = static_cast<std::int16_t>(game_start.y),
                               .width = static_cast<std::uint16_t>(game_start.width),
                               .height = static_cast<std::uint16_t>(game_start.height),
                               .event_mask = XCB_EVENT_MASK_BUTTON_PRESS,
                               .background = game_colour});
    // Some window managers place a new window by their own rules first.
    if (!tiling()) {
      s.display.move(s.game, game_start.x, game_start.y, game_start.width, game_start.height);
      wait_until([&] { return window_rect(*s.x11, s.game) == game_start; });
    }
    give_focus(s.display, *s.x11, s.game);
    s.overlay = std::make_unique<OverlayRun>(std::vector<std::string>{"--overlay", "--mock"},
                                             std::map<std::string, std::optional<std::string>>{});
    s.overlay->find(*s.x11, s.display);
  }
  static void TearDownTestSuite() { session.reset(); }

  void SetUp() override {
    REQUIRE_X11_DISPLAY();
    ASSERT_TRUE(session && session->x11) << "no X11 connection";
    ASSERT_TRUE(session->overlay && session->overlay->window)
        << "the overlay window never appeared";
  }

  Session& s() { return *session; }
  xcb_window_t overlay() { return *session->overlay->window; }
  PixelRect overlay_rect() { return window_rect(*s().x11, overlay()).value_or(PixelRect{}); }
  PixelRect game_rect() { return window_rect(*s().x11, s().game).value_or(PixelRect{}); }
  double map_painted() { return painted_share(s().display.c(), overlay(), map_area); }
  bool composited() { return compositor_present(s().display.c()); }
  ScreenComparison screen_vs_overlay(xcb_rectangle_t area) {
    const PixelRect at = overlay_rect();
    area.width = static_cast<std::uint16_t>(std::min<std::int32_t>(area.width, at.width - area.x));
    area.height = static_cast<std::uint16_t>(std::min<std::int32_t>(area.height, at.height - area.y));
    return compare_screen(s().display.c(), s().display.root, overlay(), at.x, at.y, area,
                          game_colour, composited());
  }
  // The screen around the empty point of the overlay shows the game's own pixels.
  double game_share_at_empty_point() {
    const PixelRect at = overlay_rect();
    return share_of_colour(s().display.c(), s().display.root,
                           {static_cast<std::int16_t>(at.x + empty_x - 20),
                            static_cast<std::int16_t>(at.y + empty_y - 20), 40, 40},
                           game_colour);
  }
  // Pixels of the "Exit interact" button's fill in the overlay's own top-right corner.
  static constexpr std::uint32_t terracotta = 0xffa74e37;
  static bool exit_fill(std::uint32_t p) { return close_colours(p, terracotta, 2) && (p >> 24) == 0xff; }
  std::optional<Picture> exit_corner() {
    const PixelRect at = overlay_rect();
    return capture(s().display.c(), overlay(), {static_cast<std::int16_t>(at.width - 420), 0, 420, 80});
  }
  std::size_t exit_button_pixels() {
    const auto own = exit_corner();
    if (!own) return 0;
    return static_cast<std::size_t>(std::ranges::count_if(own->pixels, exit_fill));
  }
  // The centre of that fill, in the overlay's coordinates.
  struct Point {
    int x, y;
  };
  std::optional<Point> exit_button_centre() {
    const auto own = exit_corner();
    if (!own) return std::nullopt;
    long sum_x = 0, sum_y = 0, n = 0;
    for (std::size_t i = 0; i < own->pixels.size(); ++i) {
      if (!exit_fill(own->pixels[i])) continue;
      sum_x += static_cast<long>(i % static_cast<std::size_t>(own->width));
      sum_y += static_cast<long>(i / static_cast<std::size_t>(own->width));
      ++n;
    }
    if (n == 0) return std::nullopt;
    return Point{static_cast<int>(overlay_rect().width - 420 + sum_x / n), static_cast<int>(sum_y / n)};
  }
};

std::string describe(const PixelRect& r) {
  return fmt::format("{}x{} at {},{}", r.width, r.height, r.x, r.y);
}

std::string describe(const ScreenComparison& c) {
  if (!c.captured) return "the pictures could not be read";
  return fmt::format("{} of {} pixels wrong ({}; all within {}x{} at {},{}), {} painted pixels cut "
                     "off by the shape",
                     c.wrong, c.pixels, c.first_wrong, c.wrong_box.width, c.wrong_box.height,
                     c.wrong_box.x, c.wrong_box.y, c.cut);
}

TEST_F(Desktop, AppearsOverTheGameWithoutTakingTheFocus) {
  // Without the game's focus the windows hide after the 4 s grace, so this
  // cannot be checked reliably where the focus cannot be given to the game.
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  EXPECT_TRUE(wait_until([&] { return overlay_rect() == game_rect(); }))
      << "overlay at " << overlay_rect().x << "," << overlay_rect().y << " "
      << overlay_rect().width << "x" << overlay_rect().height;
  if (!tiling()) {
    EXPECT_EQ(game_rect(), game_start) << "the game is not where it asked to be";
  }
  EXPECT_TRUE(wait_until([&] { return stacked_above(s().display, overlay(), s().game); }));
  EXPECT_TRUE(wait_until([&] { return map_painted() > 0.5; })) << "share " << map_painted();
  EXPECT_NE(input_focus(s().display.c()), overlay());
  EXPECT_EQ(active_or_focus(*s().x11), s().game) << "mapping the overlay took the focus";
}

TEST_F(Desktop, StaysOutOfTheTaskbarAndPager) {
  const auto attributes = await_reply(
      s().display.c(), xcb_get_window_attributes(s().display.c(), overlay()),
      xcb_get_window_attributes_reply);
  ASSERT_TRUE(attributes);
  const std::vector<xcb_window_t> clients =
      s().x11->read_window_ids(s().x11->root, s().x11->atoms.net_client_list);
  const bool listed = std::ranges::find(clients, overlay()) != clients.end();
  if (attributes->override_redirect) {
    EXPECT_FALSE(listed) << "an unmanaged window in the client list";
    return;
  }
  // A managed overlay must carry both skip states, set by the window manager.
  EXPECT_TRUE(wait_until([&] {
    const std::vector<xcb_atom_t> state =
        s().x11->read_card32(overlay(), s().x11->atoms.net_wm_state, XCB_ATOM_ATOM);
    const auto has = [&](xcb_atom_t a) { return std::ranges::find(state, a) != state.end(); };
    return has(s().x11->atoms.net_wm_state_skip_taskbar) &&
           has(s().x11->atoms.net_wm_state_skip_pager);
  }));
}

TEST_F(Desktop, FollowsAMoveAndAResize) {
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  if (tiling()) {
    // A second window splits the output: the game shrinks to one half and
    // grows back when the window goes.
    const PixelRect whole = game_rect();
    const xcb_window_t other = s().display.create({.wm_class = bytes_of("terminal")});
    ASSERT_TRUE(wait_until([&] { return game_rect().width < whole.width; })) << "no split";
    EXPECT_TRUE(wait_until([&] { return overlay_rect() == game_rect(); }));
    s().display.destroy(other);
    ASSERT_TRUE(wait_until([&] { return game_rect() == whole; }));
    EXPECT_TRUE(wait_until([&] { return overlay_rect() == whole; }));
    EXPECT_TRUE(stacked_above(s().display, overlay(), s().game));
    give_focus(s().display, *s().x11, s().game);
    EXPECT_EQ(active_or_focus(*s().x11), s().game);
    return;
  }
  const PixelRect moved{260, 180, 1100, 720};
  s().display.move(s().game, moved.x, moved.y, static_cast<std::uint32_t>(moved.width),
                   static_cast<std::uint32_t>(moved.height));
  ASSERT_TRUE(wait_until([&] { return game_rect() == moved; })) << "the game did not move";
  EXPECT_TRUE(wait_until([&] { return overlay_rect() == moved; }));
  EXPECT_TRUE(stacked_above(s().display, overlay(), s().game));
  EXPECT_EQ(active_or_focus(*s().x11), s().game);
}

TEST_F(Desktop, HotkeysWorkWhileTheGameHasTheFocus) {
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  ASSERT_EQ(active_or_focus(*s().x11), s().game);
  ASSERT_TRUE(wait_until([&] { return map_painted() > 0.5; }));
  press_key(s().display.c(), XK_F1, false);
  EXPECT_TRUE(wait_until([&] { return map_painted() == 0.0; })) << "F1 did not hide";
  press_key(s().display.c(), XK_F1, false);
  EXPECT_TRUE(wait_until([&] { return map_painted() > 0.5; })) << "F1 did not show";

  ASSERT_TRUE(wait_until([&] { return passes_clicks(s().display, overlay()); }));
  press_key(s().display.c(), XK_F1, true);
  EXPECT_TRUE(wait_until([&] { return !input_shape(s().display.c(), overlay()).empty(); }))
      << "Shift+F1 did not take the mouse";
  press_key(s().display.c(), XK_F1, true);
  EXPECT_TRUE(wait_until([&] { return passes_clicks(s().display, overlay()); }))
      << "Shift+F1 did not give the mouse back";
  EXPECT_EQ(active_or_focus(*s().x11), s().game);
}

TEST_F(Desktop, ClicksReachTheGameOnlyInClickThroughMode) {
  const PixelRect at = overlay_rect();
  const auto x = static_cast<std::int16_t>(at.x + empty_x);
  const auto y = static_cast<std::int16_t>(at.y + empty_y);
  ASSERT_TRUE(wait_until([&] { return passes_clicks(s().display, overlay()); }));
  EXPECT_EQ(click_at(s().display, x, y, 3s), s().game) << "click-through lost the click";

  press_key(s().display.c(), XK_F1, true);
  ASSERT_TRUE(wait_until([&] { return !passes_clicks(s().display, overlay()); }));
  EXPECT_EQ(click_at(s().display, x, y, 700ms), std::nullopt)
      << "interact mode let the click through";
  press_key(s().display.c(), XK_F1, true);
  ASSERT_TRUE(wait_until([&] { return passes_clicks(s().display, overlay()); }));
  give_focus(s().display, *s().x11, s().game);
  EXPECT_EQ(click_at(s().display, x, y, 3s), s().game);
}

// In interact mode the panels answer the pointer: a click that arrives with
// its motion in one burst, shorter than a frame, on "Exit interact" ends
// interact mode.
TEST_F(Desktop, AQuickClickOnExitInteractEndsInteractMode) {
  // Each state is waited for in both its input shape and its picture: one
  // frame sets the shape before it paints.
  const auto click_through = [&] { return passes_clicks(s().display, overlay()) && exit_button_pixels() == 0; };
  const auto interact = [&] { return !passes_clicks(s().display, overlay()) && exit_button_pixels() > 100; };
  ASSERT_TRUE(wait_until(click_through));
  press_key(s().display.c(), XK_F1, true);
  ASSERT_TRUE(wait_until(interact));
  const auto centre = exit_button_centre();
  ASSERT_TRUE(centre);
  const PixelRect at = overlay_rect();
  fake_click(s().display.c(), s().display.root, static_cast<std::int16_t>(at.x + centre->x),
             static_cast<std::int16_t>(at.y + centre->y));
  EXPECT_TRUE(wait_until(click_through))
      << "the click on Exit interact at " << centre->x << "," << centre->y << " did nothing";
  if (!passes_clicks(s().display, overlay())) press_key(s().display.c(), XK_F1, true);
  ASSERT_TRUE(wait_until(click_through));
}

// Where the overlay draws nothing the player sees the game, also without a
// compositor (where the overlay's transparent pixels would be black), in
// click-through and in interact mode.
TEST_F(Desktop, ScreenShowsTheGameAwayFromThePanels) {
  REQUIRE_SCREEN_PICTURE(s().display.c(), s().display.root);
  ASSERT_TRUE(wait_until([&] { return map_painted() > 0.5; }));
  EXPECT_TRUE(wait_until([&] { return game_share_at_empty_point() == 1.0; }))
      << "click-through: " << game_share_at_empty_point() * 100 << "% game pixels";

  press_key(s().display.c(), XK_F1, true);
  ASSERT_TRUE(wait_until([&] { return !passes_clicks(s().display, overlay()); }));
  ASSERT_TRUE(wait_until([&] { return exit_button_pixels() > 100; }));
  EXPECT_TRUE(wait_until([&] { return game_share_at_empty_point() == 1.0; }))
      << "interact mode: " << game_share_at_empty_point() * 100 << "% game pixels";
  press_key(s().display.c(), XK_F1, true);
  ASSERT_TRUE(wait_until([&] { return passes_clicks(s().display, overlay()); }));
}

// The panels are on screen as the overlay drew them: blended over the game by
// a compositor, as they are (and nothing cut off) without one.
TEST_F(Desktop, ScreenShowsThePanelsOverTheGame) {
  REQUIRE_SCREEN_PICTURE(s().display.c(), s().display.root);
  ASSERT_TRUE(wait_until([&] { return map_painted() > 0.5; }));
  ScreenComparison last;
  EXPECT_TRUE(wait_until([&] { return (last = screen_vs_overlay(panels_area)).matches(); }))
      << describe(last);
  if (composited()) {
    // The panels' fill is translucent, so the blend is really checked.
    const auto own = capture(s().display.c(), overlay(), panels_area);
    ASSERT_TRUE(own);
    const auto translucent = std::ranges::count_if(own->pixels, [](std::uint32_t p) {
      return (p >> 24) > 0 && (p >> 24) < 0xff;
    });
    EXPECT_GT(translucent, static_cast<std::ptrdiff_t>(own->pixels.size() / 5));
  }
}

// Every change of the picture reaches the screen, also the
// last one before the overlay goes idle.
TEST_F(Desktop, ScreenShowsEachChange) {
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  REQUIRE_SCREEN_PICTURE(s().display.c(), s().display.root);
  ASSERT_EQ(active_or_focus(*s().x11), s().game);
  ASSERT_TRUE(wait_until([&] { return map_painted() > 0.5; }));
  const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(overlay_rect().width),
                              static_cast<std::uint16_t>(overlay_rect().height)};
  struct Step {
    bool shift;
    const char* what;
    std::function<bool()> drawn;  // the overlay's own picture shows the change
  };
  const std::vector<Step> round = {
      {true, "Shift+F1 to interact mode", [&] { return exit_button_pixels() > 100; }},
      {true, "Shift+F1 to click-through", [&] { return exit_button_pixels() == 0; }},
      {false, "F1 to hide", [&] { return map_painted() == 0.0; }},
      {false, "F1 to show", [&] { return map_painted() > 0.5; }},
  };
  std::vector<Step> steps;
  for (int i = 0; i < desktop_repeat(); ++i) steps.insert(steps.end(), round.begin(), round.end());
  for (const Step& step : steps) {
    std::this_thread::sleep_for(400ms);  // the overlay is idle before each change
    press_key(s().display.c(), XK_F1, step.shift);
    ScreenComparison last;
    EXPECT_TRUE(wait_until([&] { return step.drawn() && (last = screen_vs_overlay(whole)).matches(); }))
        << step.what << ": " << (step.drawn() ? describe(last) : "the overlay did not draw it");
    // Whatever happened, go on from the state the step asked for.
    ASSERT_TRUE(wait_until(step.drawn)) << step.what;
  }
  ASSERT_TRUE(wait_until([&] { return passes_clicks(s().display, overlay()); }));
}

// Without a compositor the window is cut to what it draws; a compositor that
// starts gets the whole window to blend, and when it stops the cut returns.
TEST_F(Desktop, FollowsACompositorStartingAndStopping) {
  if (composited()) GTEST_SKIP() << "not applicable: a compositor runs all the time here";
  REQUIRE_SCREEN_PICTURE(s().display.c(), s().display.root);
  if (!std::filesystem::exists("/usr/bin/picom")) GTEST_SKIP() << "picom is not installed";
  ASSERT_TRUE(wait_until([&] { return bounding_shaped(s().display.c(), overlay()); }))
      << "no shape without a compositor";
  Running picom = start_binary({.args = {"--backend", "xrender", "--no-fading-openclose"},
                                .program = "/usr/bin/picom"});
  const bool started = wait_until([&] { return composited(); }, 30s);
  if (started) {
    EXPECT_TRUE(wait_until([&] { return !bounding_shaped(s().display.c(), overlay()); }))
        << "still cut with a compositor";
    ScreenComparison last;
    EXPECT_TRUE(wait_until([&] { return (last = screen_vs_overlay(panels_area)).matches(); }))
        << describe(last);
  }
  kill(picom.pid, SIGTERM);
  wait_binary(picom, 10s);
  ASSERT_TRUE(started) << "picom did not start";
  EXPECT_TRUE(wait_until([&] { return bounding_shaped(s().display.c(), overlay()); }))
      << "not cut again after the compositor stopped";
  EXPECT_TRUE(wait_until([&] { return game_share_at_empty_point() == 1.0; }))
      << game_share_at_empty_point() * 100 << "% game pixels";
}

TEST_F(Desktop, StaysAboveTheGameWhenItIsFullscreenAndActive) {
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  const X11& x11 = *s().x11;
  const PixelRect screen{0, 0, s().display.width, s().display.height};
  const xcb_atom_t fullscreen = s().display.atom("_NET_WM_STATE_FULLSCREEN");
  if (has_window_manager(x11)) {
    s().display.add_state(s().game, "_NET_WM_STATE_FULLSCREEN");
  } else {
    // Without a window manager a game makes itself fullscreen.
    s().display.set_card32(s().game, "_NET_WM_STATE", "ATOM", {fullscreen});
    const std::uint32_t values[] = {0, 0, s().display.width, s().display.height, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(s().display.c(), s().game,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
  }
  s().display.sync();
  ASSERT_TRUE(wait_until([&] { return game_rect() == screen; })) << "the game is not fullscreen";
  give_focus(s().display, x11, s().game);

  EXPECT_TRUE(wait_until([&] { return overlay_rect() == screen; }));
  EXPECT_TRUE(wait_until([&] { return stacked_above(s().display, overlay(), s().game); }))
      << "the fullscreen game covers the overlay";
  // A click into the game (which raises it under click-to-focus window
  // managers) must not bury the overlay, not even for a moment.
  EXPECT_EQ(click_at(s().display, empty_x, empty_y, 3s), s().game);
  int below = 0;
  for (int i = 0; i < 25; ++i) {
    below += stacked_above(s().display, overlay(), s().game) ? 0 : 1;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(below, 0) << "the overlay was below the game in " << below << " of 25 samples";
  EXPECT_TRUE(wait_until([&] { return map_painted() > 0.5; }));
}

TEST_F(Desktop, HidesWhenAThirdWindowIsActiveAndReturnsWithTheGame) {
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  // The third window stays clear of the map so the overlay's pixels there are its own.
  const xcb_window_t third = s().display.create(
      {.wm_class = bytes_of("terminal"), .x = 1300, .y = 700, .width = 400, .height = 250});
  std::this_thread::sleep_until(s().overlay->started + 4500ms);  // past the start-up grace
  ASSERT_TRUE(wait_until([&] { return map_painted() > 0.5; }));

  give_focus(s().display, *s().x11, third);
  const auto focus_moved = Clock::now();
  ASSERT_EQ(active_or_focus(*s().x11), third);
  ASSERT_TRUE(wait_until([&] { return map_painted() == 0.0; }, 6s)) << "the windows stayed";
  const auto hidden_after = Clock::now() - focus_moved;
  EXPECT_GE(hidden_after, 1000ms) << "hidden before 1.5 s had passed";
  EXPECT_LE(hidden_after, 4000ms);

  give_focus(s().display, *s().x11, s().game);
  EXPECT_TRUE(wait_until([&] { return map_painted() > 0.5; })) << "the windows did not return";
  s().display.destroy(third);
}

// The last case of the session: a close request (as a window manager sends
// it) ends the overlay through its own shut-down, with status 0 and nothing
// on standard error but its start-up lines.
TEST_F(Desktop, EndsWithStatusZeroWhenClosed) {
  const xcb_atom_t protocols = s().display.atom("WM_PROTOCOLS");
  const xcb_atom_t delete_window = s().display.atom("WM_DELETE_WINDOW");
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = overlay();
  event.type = protocols;
  event.data.data32[0] = delete_window;
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(s().display.c(), 0, overlay(), XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  s().display.sync();
  const RunResult r = s().overlay->end(10s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[x11]"), std::string::npos) << r.err;
}

// Without the game and without the focus, the windows show for the first
// 4 seconds and then hide.
TEST(DesktopAlone, ShowsForTheStartupGraceThenHides) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  const xcb_window_t other = display.create({.wm_class = bytes_of("terminal"), .x = 1300, .y = 700,
                                             .width = 400, .height = 250});
  give_focus(display, *x11, other);
  OverlayRun run({"--overlay", "--mock"}, {});
  ASSERT_TRUE(run.find(*x11, display));
  const auto painted = [&] { return painted_share(display.c(), *run.window, map_area); };
  ASSERT_TRUE(wait_until([&] { return painted() > 0.5; }, 4s)) << "not shown during the grace";
  ASSERT_TRUE(wait_until([&] { return painted() == 0.0; }, 8s)) << "never hidden";
  EXPECT_GE(Clock::now() - run.started, 4000ms);
}

// Each new feed from the service reaches the screen (how fast is the frame
// benchmark's to say).
TEST(DesktopFeed, ScreenShowsEachNewFeed) {
  REQUIRE_X11_DISPLAY();
  EXPECTED_FAILURE_UNDER("weston", weston_limit);
  TestDisplay display;
  REQUIRE_SCREEN_PICTURE(display.c(), display.root);
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  const xcb_window_t game = display.create({.wm_class = bytes_of("TheIsle"),
                                            .x = static_cast<std::int16_t>(game_start.x),
                                            .y = static_cast<std::int16_t>(game_start.y),
                                            .width = static_cast<std::uint16_t>(game_start.width),
                                            .height = static_cast<std::uint16_t>(game_start.height),
                                            .background = game_colour});
  give_focus(display, *x11, game);
  DevService service({"--token", "desktop-feed-token"});
  OverlayRun run({"--overlay"}, {{"OVERLAY_ME_URL", service.base + "/api/overlay/me"},
                                 {"OVERLAY_TOKEN", "desktop-feed-token"}});
  ASSERT_TRUE(run.find(*x11, display));
  const auto overlay_at = [&] { return window_rect(*x11, *run.window).value_or(PixelRect{}); };
  ASSERT_TRUE(wait_until([&] { return overlay_at() == window_rect(*x11, game); }));
  ASSERT_TRUE(wait_until([&] { return painted_share(display.c(), *run.window, map_area) > 0.5; }))
      << "map area painted " << painted_share(display.c(), *run.window, map_area)
      << " (-1: unreadable); the overlay " << describe(overlay_at()) << ", the game "
      << describe(window_rect(*x11, game).value_or(PixelRect{}))
      << (active_or_focus(*x11) == game ? ", active" : ", not active");
  const auto own_panels = [&] { return capture(display.c(), *run.window, panels_area); };
  for (int update = 0; update < desktop_repeat() + 1; ++update) {
    const auto before = own_panels();
    ASSERT_TRUE(before);
    ASSERT_TRUE(wait_until([&] { return own_panels() != before; }))
        << "the feed did not change the picture";
    ScreenComparison last;
    EXPECT_TRUE(wait_until(
        [&] {
          const PixelRect at = overlay_at();
          last = compare_screen(display.c(), display.root, *run.window, at.x, at.y, panels_area,
                                game_colour, compositor_present(display.c()));
          return last.matches();
        }))
        << "update " << update << ": " << describe(last);
  }
}

// The live path against the development service: the browser is "opened"
// (a stand-in xdg-open records the address), the service approves, the
// token is stored for this user only and the feed is polled.
TEST(DesktopLink, LinksThroughTheDevelopmentService) {
  REQUIRE_X11_DISPLAY();
  // The code is approved on its page only, as a player approves it: status
  // polls alone never link here.
  DevService service({"--approve-after", "1000000"});
  const FakeBrowser browser(FakeBrowser::Pages::Opened, service.base);
  OverlayRun run({"--overlay"}, {{"OVERLAY_ME_URL", service.base + "/api/overlay/me"}, {"OVERLAY_TOKEN", std::nullopt}});
  ASSERT_TRUE(wait_until([&] { return service.saw("approved on the web page"); }, 60s))
      << "the approval page was never opened: " << service.log;
  ASSERT_EQ(browser.lines().size(), 1u);
  EXPECT_NE(browser.lines().front().find("/account/overlay?code="), std::string::npos) << browser.lines().front();
  const std::filesystem::path token_file = run.launched.data.path / "The Tarnwick" / "Overlay" /
                                           "overlay-auth.json";
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(token_file); }, 30s))
      << "no token stored";
  struct stat info {};
  ASSERT_EQ(stat(token_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(file_text(token_file).find("\"token\""), std::string::npos);
  // The stored token then serves the feed.
  EXPECT_TRUE(wait_until([&] { return service.saw("GET /api/overlay/me 200"); }, 30s)) << service.log;
  const RunResult log = service.stop();
  EXPECT_NE(log.err.find("POST /api/overlay/link/start 200"), std::string::npos) << log.err;
}

}  // namespace
