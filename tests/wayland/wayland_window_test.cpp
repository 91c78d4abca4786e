// The real binary on a Wayland session without X11 (no XWayland, no
// DISPLAY), on the compositor that run-under.sh started (DESKTOP_WM names
// it). What the program asks of the compositor is read from the Wayland
// library's own protocol trace (WAYLAND_DEBUG=client); where the compositor
// allows screenshots (weston with its debug protocol) the picture is checked too.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "support/no_x11_lines.hpp"
#include "support/run_binary.hpp"
#include "support/screenshot.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

std::string desktop() {
  const char* wm = std::getenv("DESKTOP_WM");
  return wm ? wm : "";
}

struct Sandbox {
  TempDir dir;
  RunOptions options(std::vector<std::string> args) const {
    RunOptions o;
    o.args = std::move(args);
    o.env["XDG_RUNTIME_DIR"] = dir.path.string();  // the compositor's socket is named by its path
    o.env["APPDATA"] = (dir.path / "appdata").string();
    o.env["OVERLAY_ME_URL"] = "http://127.0.0.1:9/api/overlay/me";  // never the real service
    o.env["DISPLAY"] = std::nullopt;
    o.timeout = 60s;
    return o;
  }
};

// The program's own lines, without the protocol trace ("[ 1234.567] ..." lines).
std::string own_lines(const std::string& err) {
  std::string out;
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    const bool trace = line.size() > 1 && line[0] == '[' &&
                       (line[1] == ' ' || std::isdigit(static_cast<unsigned char>(line[1])));
    if (!trace) out += line + "\n";
    at = end + 1;
  }
  return out;
}

// How often the protocol trace holds pattern, where '#' stands for a number
// (one or more digits) and every other character for itself.
std::size_t traced_times(const std::string& err, std::string_view pattern) {
  const auto match_at = [&](std::size_t at) {
    std::size_t i = at;
    for (const char wanted : pattern) {
      if (wanted == '#') {
        const std::size_t digits = i;
        while (i < err.size() && std::isdigit(static_cast<unsigned char>(err[i]))) ++i;
        if (i == digits) return false;
      } else if (i >= err.size() || err[i++] != wanted) {
        return false;
      }
    }
    return true;
  };
  std::size_t times = 0;
  for (std::size_t at = 0; at < err.size(); ++at) times += match_at(at) ? 1 : 0;
  return times;
}

bool traced(const std::string& err, std::string_view pattern) { return traced_times(err, pattern) > 0; }

// A macro: the skip and the failure must leave the test itself.
#define REQUIRE_WAYLAND_ONLY()                                                               \
  do {                                                                                       \
    if (std::getenv("WAYLAND_DISPLAY") == nullptr) GTEST_SKIP() << "no Wayland compositor"; \
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "the session must have no X11 display";   \
  } while (false)

// The window the player gets: a toplevel titled as asked, with content of
// 960 × 680 points (one pixel each at scale 1) and a decoration, drawn by
// the program (libdecor's frame surfaces) or by the compositor.
void expect_decorated_window(const std::string& err, const std::string& title) {
  EXPECT_TRUE(traced(err, "xdg_toplevel@#.set_title(\"" + title + "\")")) << title;
  EXPECT_TRUE(traced(err, "create_buffer(new id wl_buffer@#, #, 960, 680, "))
      << "no 960 × 680 picture";
  const bool own_frame = traced(err, "xdg_surface@#.set_window_geometry(0, -#, 960, #)");
  const bool server_frame = traced(err, "zxdg_toplevel_decoration_v1@#.configure(2)");
  EXPECT_TRUE(own_frame || server_frame) << "no decoration";
}

TEST(WaylandOnly, OverlayModeFallsBackToADecoratedWindow) {
  REQUIRE_WAYLAND_ONLY();
  Sandbox box;
  RunOptions o = box.options({"--overlay", "--mock", "--auto-close-ms", "2500"});
  o.env["WAYLAND_DEBUG"] = "client";
  const RunResult r = run_binary(o);
  EXPECT_EQ(r.status, 0) << own_lines(r.err);
  const std::string lines = own_lines(r.err);
  EXPECT_TRUE(lines.starts_with(no_x11_lines)) << lines;
  // The hotkey service exists; without X11 its registrations fail and say so.
  EXPECT_NE(lines.find("[hotkey] F1 FAILED: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("[hotkey] Shift+F1 FAILED: "), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Error:"), std::string::npos) << lines;
  expect_decorated_window(r.err, "The Tarnwick Overlay");
  // Frames were painted: the picture was handed to the compositor more than once.
  EXPECT_GE(traced_times(r.err, "wl_surface@#.commit()"), 2u);
}

TEST(WaylandOnly, WindowedModeOpensTheSameWindowWithoutTheOverlayLines) {
  REQUIRE_WAYLAND_ONLY();
  Sandbox box;
  RunOptions o = box.options({"--windowed", "--mock", "--auto-close-ms", "1500", "--harness-id", "w"});
  o.env["WAYLAND_DEBUG"] = "client";
  const RunResult r = run_binary(o);
  EXPECT_EQ(r.status, 0) << own_lines(r.err);
  EXPECT_EQ(own_lines(r.err).find("[overlay]"), std::string::npos) << own_lines(r.err);
  expect_decorated_window(r.err, "The Tarnwick Overlay (windowed) [w]");
}

// A screenshot of the whole output through weston's screenshooter.
std::optional<Image> screenshot(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry);
  const std::string command = "cd '" + dir.string() + "' && weston-screenshooter >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") return read_image(entry.path(), dir / "shot.ppm");
  }
  return std::nullopt;
}

// Pixels of the map's land and water: green or blue well above red, which
// neither weston's desktop nor the window's dark background and frame have.
int map_pixels(const Image& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Pixel p = image.at(x, y);
      if (std::max(p.g, p.b) > p.r + 40) ++count;
    }
  }
  return count;
}

// Keys and clicks through weston's test seat.
void send_input(const std::string& keys) {
  const char* fifo = std::getenv("WESTON_TEST_SEAT_KEYS");
  ASSERT_NE(fifo, nullptr);
  const int fd = open(fifo, O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  close(fd);
}

std::string fmt_click(int x, int y) { return "c" + std::to_string(x) + "," + std::to_string(y) + ";"; }

// Waits until a screenshot satisfies `ready`; the last one taken.
std::optional<Image> shot_when(const std::filesystem::path& dir,
                               const std::function<bool(const Image&)>& ready) {
  std::optional<Image> image;
  for (int i = 0; i < 60; ++i) {
    image = screenshot(dir);
    if (image && ready(*image)) break;
    std::this_thread::sleep_for(250ms);
  }
  return image;
}

TEST(WaylandOnly, ScreenshotShowsTheWindowAndF1InItTogglesThePanels) {
  REQUIRE_WAYLAND_ONLY();
  if (desktop() != "weston-wayland-only") GTEST_SKIP() << "screenshots need weston's debug protocol";
  Sandbox box;
  // Long enough for the screenshots; then it closes itself.
  Running running = start_binary(box.options({"--overlay", "--mock", "--auto-close-ms", "15000"}));
  const auto shots = box.dir.path / "shots";
  constexpr int panels_shown = 20000;  // the 360 × 360 map alone is larger
  constexpr int panels_hidden = 500;

  const auto first = shot_when(shots, [](const Image& i) { return map_pixels(i) > panels_shown; });
  ASSERT_TRUE(first);
  EXPECT_GT(map_pixels(*first), panels_shown);

  send_input("f");  // F1: the window has the keyboard, so the panels hide
  const auto hidden = shot_when(shots, [](const Image& i) { return map_pixels(i) < panels_hidden; });
  ASSERT_TRUE(hidden);
  EXPECT_LT(map_pixels(*hidden), panels_hidden);

  send_input("f");  // and come back
  const auto shown = shot_when(shots, [](const Image& i) { return map_pixels(i) > panels_shown; });
  ASSERT_TRUE(shown);
  EXPECT_GT(map_pixels(*shown), panels_shown);

  const RunResult r = wait_binary(running, 60s);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// The window's own background in windowed mode, which fills its content area.
constexpr Pixel window_background{16, 22, 30};

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
};

Box content_box(const Image& image) {
  Box box{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (distance(image.at(x, y), window_background) != 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(WaylandOnly, QuitClickedInTheWindowEndsWithStatusZero) {
  REQUIRE_WAYLAND_ONLY();
  if (desktop() != "weston-wayland-only") GTEST_SKIP() << "clicks need weston's test seat";
  Sandbox box;
  Running running = start_binary(box.options({"--overlay", "--mock", "--auto-close-ms", "60000"}));
  const auto shot = shot_when(box.dir.path / "shots", [](const Image& i) { return map_pixels(i) > 20000; });
  ASSERT_TRUE(shot);
  const Box content = content_box(*shot);
  // 960 × 680 points at scale 1.
  EXPECT_EQ(content.right - content.left + 1, 960);
  EXPECT_EQ(content.bottom - content.top + 1, 680);
  // "Quit" is the last button of the control row along the top: from the
  // row's last drawn pixel back to the background before it.
  const int row = content.top + 12;
  int right = content.right;
  while (right > content.left && distance(shot->at(right, row), window_background) == 0) --right;
  int left = right;
  while (left > content.left && distance(shot->at(left - 1, row), window_background) != 0) --left;
  ASSERT_GT(right - left, 10) << "no button at the end of the control row";
  send_input(fmt_click((left + right) / 2, row));
  const RunResult r = wait_binary(running, 20s);  // long before the auto-close
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
