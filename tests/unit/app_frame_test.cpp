// The frame loop driven in a headless ImGui context with a recording port and
// a controllable clock.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "main/app.hpp"
#include "support/headless_imgui.hpp"

using namespace std::chrono_literals;

namespace {

struct StyleCall {
  bool changed;
  WindowRect rect;
};

struct FrameHarness {
  HeadlessImGui imgui;
  App app;
  FramePort port;
  Clock::time_point now = Clock::time_point(1000s);
  int closes = 0;
  std::vector<bool> passthrough;
  int lookups = 0;
  std::optional<GameTarget> target;
  std::vector<StyleCall> styles;
  bool styles_succeed = true;

  explicit FrameHarness(bool overlay) {
    app.shared = make_shared_state();
    app.overlay_mode = overlay;
    app.interactive = !overlay;
    app.started_at = now;
    port.close = [this] { ++closes; };
    port.set_passthrough = [this](bool on) { passthrough.push_back(on); };
    port.native_x11_window = [] { return std::optional<std::uint32_t>(0x400001); };
    port.game_target = [this](std::uint32_t) {
      ++lookups;
      return target;
    };
    port.apply_styles = [this](std::uint32_t, bool changed, const WindowRect& rect) {
      styles.push_back({changed, rect});
      return styles_succeed;
    };
    port.now = [this] { return now; };
  }

  void frame() {
    imgui.frame([this] { run_frame(app, port); });
    port.window_f1 = false;
    port.shift_held = false;
  }

  static bool drawn(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active;
  }
};

TEST(AppFrame, AutoCloseFrameDrawsNothing) {
  FrameHarness h(false);
  h.app.auto_close = Millis(500);
  h.now += 499ms;
  h.frame();
  EXPECT_EQ(h.closes, 0);
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  h.now += 1ms;
  h.frame();
  EXPECT_EQ(h.closes, 1);
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  EXPECT_FALSE(FrameHarness::drawn("##full-window"));
  h.frame();
  EXPECT_EQ(h.closes, 2);  // sent again until the window is gone
}

TEST(AppFrame, WindowedModeNeverFollowsOrHides) {
  FrameHarness h(false);
  for (int i = 0; i < 3; ++i) {
    h.now += 5s;
    h.frame();
  }
  EXPECT_TRUE(h.passthrough.empty());
  EXPECT_EQ(h.lookups, 0);
  EXPECT_TRUE(h.styles.empty());
  EXPECT_FALSE(h.app.suspended);
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  EXPECT_TRUE(FrameHarness::drawn("My Dino"));  // Connecting
  EXPECT_FALSE(FrameHarness::drawn("Storage"));
  // Title bars follow interact mode.
  EXPECT_FALSE(ImGui::FindWindowByName("Map")->Flags & ImGuiWindowFlags_NoTitleBar);
  h.port.window_f1 = true;
  h.port.shift_held = true;  // Shift+F1: click-through; no pass-through command in windowed mode
  h.frame();
  EXPECT_FALSE(h.app.interactive);
  EXPECT_TRUE(ImGui::FindWindowByName("Map")->Flags & ImGuiWindowFlags_NoTitleBar);
  EXPECT_TRUE(h.passthrough.empty());
}

TEST(AppFrame, OverlayWithoutGameShowsWindowsForTheGraceOnly) {
  FrameHarness h(true);
  h.target = GameTarget{0, 0, 1920, 1080, false, false};
  h.frame();
  EXPECT_EQ(h.passthrough, std::vector<bool>{true});  // sent once more on the first frame
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  h.now += 3900ms;
  h.frame();
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  h.now += 100ms;
  h.frame();
  EXPECT_TRUE(h.app.suspended);
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  EXPECT_TRUE(FrameHarness::drawn("##full-window"));  // the central panel stays
  // Interact mode: the marking shows even while suspended, and pass-through goes off.
  h.port.window_f1 = true;
  h.port.shift_held = true;
  h.frame();
  EXPECT_EQ(h.passthrough, (std::vector<bool>{true, false}));
  EXPECT_TRUE(FrameHarness::drawn("##exit-interact"));
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  // Focus back: the windows return on the first focused frame.
  h.target->focused = true;
  h.frame();
  EXPECT_FALSE(h.app.suspended);
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  EXPECT_EQ(h.lookups, 5);
}

TEST(AppFrame, NoConnectionUsesTinyRectAndNotFocused) {
  FrameHarness h(true);
  h.target = std::nullopt;
  h.styles_succeed = false;
  h.frame();
  h.frame();
  ASSERT_EQ(h.styles.size(), 2u);  // a failed call is retried with changed = true
  EXPECT_TRUE(h.styles[1].changed);
  EXPECT_EQ(h.styles[0].rect, (WindowRect{0, 0, 1, 1}));
  EXPECT_FALSE(h.app.applied_rect.has_value());
  EXPECT_FALSE(h.app.focus_seen_at.has_value());
}

TEST(AppFrame, MovingTargetRestylesEveryFrame) {
  FrameHarness h(true);
  h.target = GameTarget{0, 0, 800, 600, true, true};
  for (int i = 0; i < 5; ++i) {
    h.target->x = i * 10;
    h.now += 500ms;
    h.frame();
  }
  ASSERT_EQ(h.styles.size(), 5u);
  for (const StyleCall& call : h.styles) EXPECT_TRUE(call.changed);
  EXPECT_EQ(h.app.applied_rect, (WindowRect{40, 0, 800, 600}));
  // First call stamped at +0.5 s, next stamp once 2 s had passed (+2.5 s).
  EXPECT_EQ(h.app.styles_applied_at, Clock::time_point(1000s) + 2500ms);
  // A still target is restyled only every 2 s.
  h.now += 100ms;
  h.frame();
  EXPECT_EQ(h.styles.size(), 5u);
  h.now += 2s;
  h.frame();
  ASSERT_EQ(h.styles.size(), 6u);
  EXPECT_FALSE(h.styles.back().changed);
}

TEST(AppFrame, HiddenPanelsDoNotTakeTheSharedLock) {
  FrameHarness h(false);
  h.port.window_f1 = true;
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    std::lock_guard lock(h.app.shared->mutex);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  h.frame();  // would block on the snapshot if the panels were shown
  EXPECT_FALSE(h.app.panels_visible);
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  release.set_value();
  holder.join();
  h.port.window_f1 = true;
  h.frame();
  EXPECT_TRUE(FrameHarness::drawn("Map"));
}

TEST(AppFrame, SnapshotDecidesTheWindows) {
  FrameHarness h(false);
  Feed feed;
  feed.is_admin = false;
  feed.error = "maintenance at noon";
  publish_feed(*h.app.shared, feed, Connected{});
  h.frame();
  EXPECT_FALSE(FrameHarness::drawn("My Dino"));
  EXPECT_TRUE(FrameHarness::drawn("Storage"));
  EXPECT_TRUE(FrameHarness::drawn("##feed-error"));
  set_connection(*h.app.shared, Error{"HTTP 500: oops"});
  h.frame();
  EXPECT_TRUE(FrameHarness::drawn("My Dino"));
  EXPECT_FALSE(FrameHarness::drawn("Storage"));
  EXPECT_TRUE(FrameHarness::drawn("##feed-error"));
}

}  // namespace
