// The real binary in windowed mode under the test session's window manager:
// the player drags "Map" by its title bar and folds "Storage" with real
// pointer input, closes the window, starts the overlay again and finds both
// as they were left. The layout lives in the data directory, never in the
// working directory.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/window_layout.hpp"
#include "support/child_guard.hpp"
#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

using namespace std::chrono_literals;

namespace {

constexpr Pixel windowed_background{16, 22, 30};
constexpr Pixel own_ring{199, 146, 75};  // also the Growth bar of "My Dino", left of x = 312
constexpr int drag_x = 200;
constexpr int drag_y = 150;

struct Point {
  int x = 0, y = 0;
};

// The centre of the own marker's ring in the "Map" window, right of "My Dino"
// (the mock party member's dot covers the own dot).
std::optional<Point> own_marker(const Image& image) {
  long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 320; x < image.width; ++x)
      if (distance(image.at(x, y), own_ring) <= 2) sx += x, sy += y, ++n;
  if (n < 20) return std::nullopt;
  return Point{static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

// The top edge of the window around a point: the first row above it that
// shows the windowed background.
int window_top_above(const Image& image, Point inside) {
  int y = inside.y;
  while (y > 0 && distance(image.at(inside.x, y), windowed_background) > 1) --y;
  return y + 1;
}

struct RunningOverlay {
  ChildGuard process;  // a failed check leaves no overlay behind for the next test
  std::string window;

  explicit RunningOverlay(const RunOptions& options) : process(start_binary(options)) {
    wait_until(
        [&] {
          std::istringstream ids(command_output("xdotool search --name '^The Tarnwick Overlay' 2>/dev/null"));
          ids >> window;
          return !window.empty();
        },
        30s);
  }

  // Where the window's content lies on the root now (the window manager
  // places it once it is mapped).
  Point origin() const {
    TestDisplay display;
    const auto id = static_cast<xcb_window_t>(std::stoul(window));
    Point at;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        display.c(), xcb_translate_coordinates(display.c(), id, display.root, 0, 0), nullptr);
    if (reply) at = {reply->dst_x, reply->dst_y};
    std::free(reply);
    return at;
  }

  // The first capture that satisfies ready, within a generous time.
  std::optional<Image> capture_until(const std::filesystem::path& scratch,
                                     const std::function<bool(const Image&)>& ready) {
    std::optional<Image> shot;
    wait_until(
        [&] {
          auto image = capture_window(window, scratch / "shot.ppm");
          if (image && ready(*image)) shot = std::move(image);
          return shot.has_value();
        },
        40s);
    return shot;
  }

  // What a window manager sends when the player closes the window.
  RunResult close() {
    TestDisplay display;
    const auto id = static_cast<xcb_window_t>(std::stoul(window));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = display.atom("WM_PROTOCOLS");
    message.data.data32[0] = display.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(display.c(), 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    display.sync();
    return process.wait(30s);
  }
};

// Real pointer input through XTEST, paced so that every step reaches the
// overlay in a frame of its own (a press and a move in one frame are a click).
void pointer_to(xcb_connection_t* c, xcb_window_t root, Point p) {
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(p.x),
                      static_cast<std::int16_t>(p.y), 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::this_thread::sleep_for(60ms);
}
void button(xcb_connection_t* c, bool press) {
  xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::this_thread::sleep_for(60ms);
}

// "Storage" is drawn: its title bar is there.
bool storage_shown(const Image& image, int storage_top) {
  for (int x = 30; x < 280; x += 10)
    if (distance(image.at(x, storage_top + 9), windowed_background) > 1) return true;
  return false;
}

// Folded: nothing of the window below its title bar.
bool storage_folded(const Image& image, int storage_top) {
  for (int y = storage_top + 30; y < storage_top + 60; ++y)
    for (int x = 30; x < 280; x += 10)
      if (distance(image.at(x, y), windowed_background) > 1) return false;
  return true;
}

TEST(WindowsKeptBetweenRuns, MovedAndFoldedWindowsAreFoundThereAtTheNextStart) {
  REQUIRE_X11_DISPLAY();
  TempDir dir;
  const auto run_dir = dir.path / "run";
  std::filesystem::create_directories(run_dir);
  chmod(run_dir.c_str(), 0700);
  const auto file = dir.path / "appdata" / "The Tarnwick" / "Overlay" / "overlay-layout-windowed.ini";
  RunOptions options{.args = {"--windowed", "--mock", "--auto-close-ms", "60000"},
                     .env = {{"APPDATA", (dir.path / "appdata").string()},
                             {"XDG_RUNTIME_DIR", run_dir.string()},
                             {"OVERLAY_TRANSPARENT", std::nullopt},
                             {"OVERLAY_MOCK", std::nullopt}},
                     .timeout = 90s};
  const auto stray_ini = std::filesystem::current_path() / "imgui.ini";
  const bool stray_before = std::filesystem::exists(stray_ini);

  Point moved_marker;
  int storage_top = 0;
  {
    RunningOverlay overlay(options);
    ASSERT_FALSE(overlay.window.empty()) << "no overlay window";
    // "Map" opens at (330, 12) and "Storage" at (12, 300) below the control row.
    Point marker;
    int map_top = 0;
    auto first = overlay.capture_until(dir.path, [&](const Image& image) {
      const auto seen = own_marker(image);
      if (!seen) return false;
      marker = *seen;
      map_top = window_top_above(image, marker);
      storage_top = map_top + 288;
      return !storage_folded(image, storage_top);
    });
    ASSERT_TRUE(first.has_value()) << "the map and the vault never showed";
    const Point origin = overlay.origin();

    TestDisplay display;
    xcb_connection_t* c = display.c();
    const Point title{origin.x + marker.x, origin.y + map_top + 9};
    pointer_to(c, display.root, title);
    button(c, true);
    for (int step = 1; step <= 5; ++step) {
      pointer_to(c, display.root, {title.x + drag_x * step / 5, title.y + drag_y * step / 5});
    }
    button(c, false);
    // The fold arrow at the left end of the title bar.
    pointer_to(c, display.root, {origin.x + 12 + 11, origin.y + storage_top + 9});
    button(c, true);
    button(c, false);

    moved_marker = {marker.x + drag_x, marker.y + drag_y};
    const auto after = overlay.capture_until(dir.path, [&](const Image& image) {
      const auto now = own_marker(image);
      return now && std::abs(now->x - moved_marker.x) <= 2 && std::abs(now->y - moved_marker.y) <= 2 &&
             storage_shown(image, storage_top) && storage_folded(image, storage_top);
    });
    EXPECT_TRUE(after.has_value()) << "the drag or the fold did not take";
    const RunResult result = overlay.close();
    EXPECT_EQ(result.status, 0) << result.err;
  }

  // Kept in the data directory, as this mode's file.
  const auto saved = read_layout_file(file_text(file), false);
  ASSERT_TRUE(saved.has_value()) << file_text(file);
  const auto storage = std::ranges::find(*saved, "Storage", &WindowPlacement::title);
  ASSERT_NE(storage, saved->end());
  EXPECT_TRUE(storage->collapsed);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "appdata" / "The Tarnwick" / "Overlay" / "overlay-layout.ini"));
  EXPECT_EQ(std::filesystem::exists(stray_ini), stray_before);

  RunningOverlay again(options);
  ASSERT_FALSE(again.window.empty()) << "no overlay window at the second start";
  std::optional<Point> seen;
  const auto shot = again.capture_until(dir.path, [&](const Image& image) {
    seen = own_marker(image);
    return seen.has_value() && storage_shown(image, storage_top);
  });
  ASSERT_TRUE(shot.has_value()) << "the map and the vault never showed at the second start";
  EXPECT_NEAR(seen->x, moved_marker.x, 2);
  EXPECT_NEAR(seen->y, moved_marker.y, 2);
  EXPECT_TRUE(storage_folded(*shot, storage_top));
  const RunResult result = again.close();
  EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
