// The frame's steps (decide, push, draw) driven in a headless ImGui context
// as the shells run them, with recorders in place of the overlay window's
// requests and a controllable clock.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/window_layout.hpp"
#include "map/layer_menu.hpp"
#include "map/map_layers.hpp"
#include "panels/chrome.hpp"
#include "service/mock_feed.hpp"
#include "support/fake_browser.hpp"
#include "support/headless_imgui.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"
#include "ui/text_style.hpp"

using namespace std::chrono_literals;

namespace {

struct StyleCall {
  bool changed;
  PixelRect rect;
};

struct FrameHarness {
  HeadlessImGui imgui;
  App app;
  Clock::time_point now = Clock::time_point(1000s);
  WindowSignals signals;  // what the window's events latched for the next frame
  int closes = 0;
  std::vector<bool> passthrough;
  std::optional<GameTarget> target;  // what the lookup finds
  std::vector<StyleCall> styles;
  bool styles_succeed = true;
  OverlaySent sent;  // the X11 shell's record, with recorders in place of its requests
  std::optional<PixelRect> gamescope_output;  // the window is gamescope's overlay on an output of this size

  explicit FrameHarness(bool overlay, bool overlay_fonts = false)
      : imgui(ImVec2(1280, 720), true, overlay_fonts) {
    app.shared = make_shared_state();
    app.modes.overlay = overlay;
    app.modes.interactive = !overlay;
    app.started_at = now;
  }

  // The overlay window's requests as the X11 shell's push makes them, recorded.
  std::optional<PixelRect> push(const OverlayWanted& wanted) {
    OverlayScreen screen;
    // gamescope's overlay goes over the whole output, wherever the game is.
    if (gamescope_output) screen.gamescope = GamescopeScreen{.root = *gamescope_output};
    for (const OverlayRequest& request : overlay_requests(wanted, sent, screen, now)) {
      bool done = true;
      if (const auto* set = std::get_if<overlay_request::Passthrough>(&request)) passthrough.push_back(set->on);
      if (const auto* style = std::get_if<overlay_request::Style>(&request)) {
        styles.push_back({style->changed, style->place.rect});
        done = styles_succeed;
      }
      record_request(sent, request, done, now);
    }
    return sent.placed;
  }

  // One frame's steps as a shell runs them, inside ImGui's frame: the
  // window's signals, the decision from them and the game found, the push,
  // the windows drawn where the overlay window was placed, what the frame
  // decided and the windows asked for carried out.
  void steps() {
    const FrameDecision decision = decide_frame(app, take_frame_input(signals, now), target);
    const std::optional<PixelRect> placed = decision.wanted ? push(*decision.wanted) : std::nullopt;
    if (carry_out_frame(app, draw_frame(app, decision, placed))) ++closes;
  }

  void frame() {
    imgui.frame([this] { steps(); });
  }

  // A frame that records what it draws, then a click on the centre of the
  // item with this text (three frames: hover, press, release).
  void click(std::string_view text) {
    DrawRecorder drawn;
    {
      RecordDrawing recording(drawn);
      frame();
    }
    const DrawnText* item = drawn.find(text);
    ASSERT_NE(item, nullptr) << "not drawn: " << text;
    imgui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2),
                [this] { steps(); });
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
  h.target = GameTarget{{0, 0, 1920, 1080}, true, false};  // a game that never has the focus
  for (int i = 0; i < 3; ++i) {
    h.now += 5s;
    h.frame();
  }
  EXPECT_TRUE(h.passthrough.empty());
  EXPECT_TRUE(h.styles.empty());
  EXPECT_FALSE(h.app.modes.suspended);
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  EXPECT_TRUE(FrameHarness::drawn("My Dino"));  // Connecting
  EXPECT_FALSE(FrameHarness::drawn("Storage"));
  // Title bars follow interact mode.
  EXPECT_FALSE(ImGui::FindWindowByName("Map")->Flags & ImGuiWindowFlags_NoTitleBar);
  h.signals.keys = {default_interact_keys};  // Shift+F1: click-through; no pass-through command in windowed mode
  h.frame();
  EXPECT_FALSE(h.app.modes.interactive);
  EXPECT_TRUE(ImGui::FindWindowByName("Map")->Flags & ImGuiWindowFlags_NoTitleBar);
  EXPECT_TRUE(h.passthrough.empty());
}

TEST(AppFrame, OverlayWithoutGameShowsWindowsForTheGraceOnly) {
  FrameHarness h(true);
  h.target = GameTarget{{0, 0, 1920, 1080}, false, false};
  h.frame();
  EXPECT_EQ(h.passthrough, std::vector<bool>{true});  // sent once more on the first frame
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  h.now += 3900ms;
  h.frame();
  EXPECT_TRUE(FrameHarness::drawn("Map"));
  h.now += 100ms;
  h.frame();
  EXPECT_TRUE(h.app.modes.suspended);
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  EXPECT_TRUE(FrameHarness::drawn("##full-window"));  // the central panel stays
  // Interact mode: the marking shows even while suspended, and pass-through goes off.
  h.signals.keys = {default_interact_keys};
  h.frame();
  EXPECT_EQ(h.passthrough, (std::vector<bool>{true, false}));
  EXPECT_TRUE(FrameHarness::drawn("##exit-interact"));
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  // Focus back: the windows return on the first focused frame.
  h.target->focused = true;
  h.frame();
  EXPECT_FALSE(h.app.modes.suspended);
  EXPECT_TRUE(FrameHarness::drawn("Map"));
}

TEST(AppFrame, NoConnectionUsesTinyRectAndNotFocused) {
  FrameHarness h(true);
  h.target = std::nullopt;
  h.styles_succeed = false;
  h.frame();
  h.frame();
  ASSERT_EQ(h.styles.size(), 2u);  // a failed call is retried with changed = true
  EXPECT_TRUE(h.styles[1].changed);
  EXPECT_EQ(h.styles[0].rect, (PixelRect{0, 0, 1, 1}));
  EXPECT_FALSE(h.sent.placed.has_value());
  EXPECT_FALSE(h.app.game.focus_seen_at.has_value());
}

TEST(AppFrame, MovingTargetRestylesEveryFrame) {
  FrameHarness h(true);
  h.target = GameTarget{{0, 0, 800, 600}, true, true};
  for (int i = 0; i < 5; ++i) {
    h.target->rect.x = i * 10;
    h.now += 500ms;
    h.frame();
  }
  ASSERT_EQ(h.styles.size(), 5u);
  for (const StyleCall& call : h.styles) EXPECT_TRUE(call.changed);
  EXPECT_EQ(h.sent.placed, (PixelRect{40, 0, 800, 600}));
  // First call stamped at +0.5 s, next stamp once 2 s had passed (+2.5 s).
  EXPECT_EQ(h.sent.styled_at, Clock::time_point(1000s) + 2500ms);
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
  h.signals.keys = {default_toggle_keys};
  std::promise<void> locked;
  std::promise<void> release;
  std::thread holder([&] {
    std::lock_guard lock(h.app.shared->mutex);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  h.frame();  // would block on the snapshot if the panels were shown
  EXPECT_FALSE(h.app.modes.panels_visible);
  EXPECT_FALSE(FrameHarness::drawn("Map"));
  release.set_value();
  holder.join();
  h.signals.keys = {default_toggle_keys};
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

// The "Storage" window of the real frame shows all of its content whenever
// the content changes: interact mode unfolds the vault, rows come and go.
TEST(AppFrame, StorageFitsItsContentAsItChanges) {
  for (const bool overlay : {true, false}) {
    SCOPED_TRACE(overlay ? "overlay mode" : "windowed mode");
    FrameHarness h(overlay, true);
    h.target = GameTarget{{0, 0, 1280, 720}, true, true};
    Feed feed = mock_feed();
    publish_feed(*h.app.shared, feed, Mock{});
    const auto storage = [] { return ImGui::FindWindowByName("Storage"); };
    // Everything recorded inside the window lies within it, and it never scrolls.
    const auto fits = [&](const DrawRecorder& drawn, const char* last_text) {
      const ImGuiWindow* window = storage();
      const DrawnText* last = drawn.find(last_text);
      if (window == nullptr || last == nullptr) return false;
      return window->ScrollMax.y == 0.0f && last->max.y <= window->Pos.y + window->Size.y;
    };
    const auto frames = [&](int n) {
      DrawRecorder drawn;
      RecordDrawing recording(drawn);
      for (int i = 0; i < n; ++i) {
        h.now += 50ms;
        drawn = {};
        h.frame();
      }
      return drawn;
    };
    h.app.modes.interactive = false;
    DrawRecorder drawn = frames(4);
    ASSERT_NE(storage(), nullptr);
    const float folded = storage()->Size.y;
    EXPECT_TRUE(fits(drawn, "Dinosaur vault"));

    h.app.modes.interactive = true;
    drawn = frames(4);
    EXPECT_TRUE(fits(drawn, "Store / restore from the website for now.")) << storage()->Size.y;
    const float unfolded = storage()->Size.y;
    EXPECT_GT(unfolded, folded + 100.0f);

    // More slots: the window grows with them; fewer: it shrinks again.
    for (int slot = 6; slot <= 9; ++slot) {
      feed.dinosaurs->slots.push_back(VaultDino{.slot = static_cast<std::uint32_t>(slot), .state = "empty"});
    }
    publish_feed(*h.app.shared, feed, Mock{});
    drawn = frames(4);
    EXPECT_TRUE(fits(drawn, "Store / restore from the website for now."));
    EXPECT_GT(storage()->Size.y, unfolded);
    feed.dinosaurs->slots.resize(1);
    publish_feed(*h.app.shared, feed, Mock{});
    drawn = frames(4);
    EXPECT_TRUE(fits(drawn, "Store / restore from the website for now."));
    EXPECT_LT(storage()->Size.y, unfolded);

    h.app.modes.interactive = false;
    frames(4);
    EXPECT_FLOAT_EQ(storage()->Size.y, folded);
  }
}

// Windowed mode: the windows open below the control row instead of over it;
// overlay mode keeps its positions.
TEST(AppFrame, WindowedWindowsOpenBelowTheControlRow) {
  for (const bool overlay : {true, false}) {
    SCOPED_TRACE(overlay ? "overlay mode" : "windowed mode");
    FrameHarness h(overlay, true);
    h.target = GameTarget{{0, 0, 1280, 720}, true, true};
    publish_feed(*h.app.shared, mock_feed(), Mock{});
    DrawRecorder drawn;
    {
      RecordDrawing recording(drawn);
      h.frame();
    }
    const float row_bottom = overlay ? 0.0f : control_row_height();
    for (const char* title : {"My Dino", "Storage", "Map"}) {
      const ImGuiWindow* window = ImGui::FindWindowByName(title);
      ASSERT_NE(window, nullptr) << title;
      if (overlay) {
        EXPECT_FLOAT_EQ(window->Pos.y, std::string(title) == "Storage" ? 300.0f : 12.0f) << title;
      } else {
        EXPECT_GE(window->Pos.y, row_bottom + ImGui::GetStyle().ItemSpacing.y) << title;
      }
    }
    if (!overlay) {
      // Nothing of the row lies under a window.
      for (const char* text : {"windowed/debug mode", "Hide [F1]", "Quit"}) {
        const DrawnText* item = drawn.find(text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_LT(item->max.y, ImGui::FindWindowByName("My Dino")->Pos.y) << text;
      }
    }
  }
}

// The unmanaged overlay is never the active window: in interact mode the
// pointer over it keeps the windows shown; without it they hide after the grace.
TEST(AppFrame, PointerOverTheOverlayCountsAsFocusInInteractMode) {
  struct Case {
    bool interactive;
    bool pointer_inside;
    bool suspended;
  };
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "interactive " << c.interactive << " pointer " << c.pointer_inside);
    FrameHarness h(true);
    h.target = GameTarget{{0, 0, 1920, 1080}, false, false};
    h.app.modes.interactive = c.interactive;
    h.signals.pointer_inside = c.pointer_inside;
    for (int i = 0; i < 3; ++i) {
      h.now += 2s;
      h.frame();
    }
    EXPECT_EQ(h.app.modes.suspended, c.suspended);
    EXPECT_EQ(FrameHarness::drawn("Map"), !c.suspended);
  }
}

// The panels only ask; the frame writes the settings file when the layer
// choice changed, and only then.
TEST(AppFrame, LayerChoiceIsSavedByTheFrameWhenItChanged) {
  TempDir dir;
  const ScopedEnv appdata("APPDATA", dir.path.string());
  const auto file = dir.path / "The Tarnwick" / "Overlay" / "overlay-settings.json";
  FrameHarness h(false, true);  // windowed mode: interactive, so the toolbar shows
  for (int i = 0; i < 3; ++i) h.frame();
  h.click("Layers 5");
  EXPECT_FALSE(std::filesystem::exists(file));  // opening the menu changes nothing

  h.click("Coordinate grid");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(h.app.map.layers.grid);
  EXPECT_EQ(load_map_layers(), h.app.map.layers);

  std::filesystem::remove(file);
  h.click("Nature");
  ASSERT_TRUE(std::filesystem::exists(file));
  MapLayerVisibility nature{.grid = true};
  apply_layer_preset(nature, LayerPreset::Nature);
  EXPECT_EQ(load_map_layers(), nature);

  std::filesystem::remove(file);
  h.click("Nature");  // no change
  for (int i = 0; i < 3; ++i) h.frame();
  EXPECT_FALSE(std::filesystem::exists(file));
}

// "Open account page" on the link screen: the frame opens the approval page in
// the browser, once per click; drawing the screen opens nothing.
TEST(AppFrame, ApprovalPageIsOpenedByTheFrame) {
  FakeBrowser browser;
  FrameHarness h(false, true);
  const std::string page = "https://example.invalid/account/overlay?code=QX7 4KD&approval=a&b";
  set_connection(*h.app.shared, Pairing{.code = "QX7 4KD", .approval_url = page, .seconds_left = 600});
  for (int i = 0; i < 3; ++i) h.frame();
  h.click("Open account page");
  ASSERT_TRUE(wait_until([&] { return !browser.lines().empty(); }));
  std::this_thread::sleep_for(200ms);  // a second run would show by now
  EXPECT_EQ(browser.lines(), std::vector<std::string>{"1|" + page});
}

ImVec2 window_pos(const char* title) {
  const ImGuiWindow* window = ImGui::FindWindowByName(title);
  return window ? window->Pos : ImVec2(-1, -1);
}

// Over a game window larger than the overlay's first size: the saved layout
// waits until the overlay has the game's size, so a window saved near the
// game's far corner is not squeezed into the first size; when the game
// window then shrinks, the window comes back inside, and the end of the run
// saves where it went. A folded window stays folded in click-through mode.
TEST(AppFrame, SavedLayoutIsPlacedInTheGamesAreaAndKeptWithinIt) {
  TempDir dir;
  const ScopedEnv appdata("APPDATA", dir.path.string());
  const auto file = dir.path / "The Tarnwick" / "Overlay" / "overlay-layout.ini";
  write_file(file, write_layout_file({{"My Dino", {12, 12}, {300, 250}, true},
                                      {"Map", {1500, 700}, {360, 360}, false}},
                                     true));
  FrameHarness h(true, true);  // click-through mode: no title bars, but for a folded window
  h.app.layout = read_saved_layout(true);
  h.target = GameTarget{{40, 30, 1920, 1080}, true, true, 0x600001};
  h.frame();  // placed over the game; the toolkit still has the first size
  EXPECT_EQ(h.sent.placed, (PixelRect{40, 30, 1920, 1080}));
  EXPECT_EQ(window_pos("Map").x, 330.0f);  // the default, for now
  ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
  for (int i = 0; i < 2; ++i) h.frame();
  EXPECT_EQ(window_pos("Map").x, 1500.0f);
  EXPECT_EQ(window_pos("Map").y, 700.0f);
  EXPECT_TRUE(ImGui::FindWindowByName("My Dino")->Collapsed);
  EXPECT_FALSE(ImGui::FindWindowByName("Map")->Collapsed);

  h.target = GameTarget{{40, 30, 1280, 720}, true, true, 0x600001};
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  for (int i = 0; i < 2; ++i) h.frame();
  EXPECT_EQ(window_pos("Map").x, 1280.0f - 360.0f);
  EXPECT_EQ(window_pos("Map").y, 720.0f - 360.0f);

  finish_app(h.app);
  const auto saved = read_layout_file(file_text(file), true);
  ASSERT_TRUE(saved.has_value()) << file_text(file);
  const auto map = std::ranges::find(*saved, "Map", &WindowPlacement::title);
  ASSERT_NE(map, saved->end());
  EXPECT_EQ(map->pos, (Vec2f{920, 360}));
  EXPECT_TRUE(saved->front().collapsed) << "My Dino";
}

// Under gamescope the overlay covers the whole output while the game is drawn
// scaled to fit and centred: a 4:3 game on a 16:9 output of 1280x720 fills
// x 160..1120. The windows wait until the overlay has the output's size,
// then open at their default places inside the picture; a window the saved
// layout puts beside it is moved back inside; the badge keeps to its corner.
TEST(AppFrame, UnderGamescopeTheWindowsAreLaidOutInTheGamesPicture) {
  TempDir dir;
  const ScopedEnv appdata("APPDATA", dir.path.string());
  write_file(dir.path / "The Tarnwick" / "Overlay" / "overlay-layout.ini",
             write_layout_file({{"Map", {1200, 12}, {360, 360}, false}}, true));
  FrameHarness h(true, true);
  h.app.modes.gamescope = true;
  h.app.layout = read_saved_layout(true);
  h.gamescope_output = PixelRect{0, 0, 1280, 720};
  h.target = GameTarget{{0, 0, 800, 600}, true, true, 0x400001};
  publish_feed(*h.app.shared, mock_feed(), Mock{});
  ImGui::GetIO().DisplaySize = ImVec2(960, 540);  // the window's first size
  h.frame();
  EXPECT_EQ(h.sent.placed, (PixelRect{0, 0, 1280, 720}));
  for (const char* title : {"My Dino", "Storage", "Map", "##currency-badge"}) {
    EXPECT_FALSE(FrameHarness::drawn(title)) << title << " before the overlay has the output's size";
  }

  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  for (int i = 0; i < 2; ++i) h.frame();
  EXPECT_EQ(window_pos("My Dino").x, 160.0f + 12.0f);
  EXPECT_EQ(window_pos("My Dino").y, 12.0f);
  EXPECT_EQ(window_pos("Storage").x, 160.0f + 12.0f);
  EXPECT_EQ(window_pos("Map").x, 1120.0f - 360.0f);
  for (const char* title : {"My Dino", "Storage", "Map", "##currency-badge"}) {
    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_NE(window, nullptr) << title;
    EXPECT_TRUE(window->Active) << title;
    EXPECT_GE(window->Pos.x, 160.0f) << title;
    EXPECT_LE(window->Pos.x + window->Size.x, 1120.0f) << title;
    EXPECT_LE(window->Pos.y + window->Size.y, 720.0f) << title;
  }
}

// A missing, foreign or damaged file gives the default places and is
// replaced by the next save; no save comes before the layout was placed.
TEST(AppFrame, LayoutFileThatIsNotOursGivesTheDefaults) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"missing", std::nullopt},
      {"overlay mode's", write_layout_file({{"Map", {600, 300}, {360, 360}, true}}, true)},
      {"damaged", std::string(layout_signature(false)) + "\n[Window][Map]\nPos=600,3"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const ScopedEnv appdata("APPDATA", dir.path.string());
    const auto file = dir.path / "The Tarnwick" / "Overlay" / "overlay-layout-windowed.ini";
    if (content) write_file(file, *content);
    FrameHarness h(false, true);
    h.app.layout = read_saved_layout(false);
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_EQ(window_pos("Map").x, 330.0f);
    EXPECT_FALSE(ImGui::FindWindowByName("Map")->Collapsed);
    EXPECT_EQ(file_text(file), content.value_or(""));  // untouched while running
    finish_app(h.app);
    const auto saved = read_layout_file(file_text(file), false);
    ASSERT_TRUE(saved.has_value()) << file_text(file);
    // While connecting: "My Dino" and "Map", where they open by default.
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[0].title, "My Dino");
    EXPECT_EQ((*saved)[1].title, "Map");
    EXPECT_EQ((*saved)[1].pos.x, 330.0f);
  }
}

// With a saved layout the windows show in the first frame, where they were
// left, as they show at their default places without one.
TEST(AppFrame, SavedLayoutShowsInTheFirstFrame) {
  TempDir dir;
  const ScopedEnv appdata("APPDATA", dir.path.string());
  write_file(dir.path / "The Tarnwick" / "Overlay" / "overlay-layout-windowed.ini",
             write_layout_file({{"Map", {500, 100}, {400, 380}, false}}, false));
  FrameHarness h(false, true);
  h.app.layout = read_saved_layout(false);
  h.frame();
  const ImGuiWindow* map = ImGui::FindWindowByName("Map");
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->Hidden);
  EXPECT_EQ(map->Pos.x, 500.0f);
  EXPECT_EQ(map->Size.x, 400.0f);
}

}  // namespace

// "Keys" is offered only where its window shows: in windowed mode with
// interact mode off the button did nothing at all.
TEST(AppFrame, KeysButtonOnlyWhereItsWindowShows) {
  FrameHarness h(false);
  const auto drawn_text = [&](std::string_view text) {
    DrawRecorder drawn;
    RecordDrawing recording(drawn);
    h.frame();
    return drawn.find(text) != nullptr;
  };
  h.frame();
  EXPECT_TRUE(drawn_text("Hide [F1]"));
  EXPECT_TRUE(drawn_text("Keys"));
  h.app.modes.interactive = false;
  EXPECT_TRUE(drawn_text("Hide [F1]"));
  EXPECT_FALSE(drawn_text("Keys"));
  // Over the game it hangs under "Exit interact", in interact mode only.
  FrameHarness overlay(true);
  overlay.frame();
  const auto overlay_text = [&](std::string_view text) {
    DrawRecorder drawn;
    RecordDrawing recording(drawn);
    overlay.frame();
    return drawn.find(text) != nullptr;
  };
  EXPECT_FALSE(overlay_text("Keys"));
  overlay.app.modes.interactive = true;
  EXPECT_TRUE(overlay_text("Keys"));
}

// The "Keys" entry without global hotkeys (a Wayland-only window): "Change",
// then the next combination pressed in the window is the action's new keys,
// in force and saved at once and named by the control row; the other
// action's keys are refused where they were pressed.
TEST(AppFrame, KeysEntryChangesTheKeysAndRefusesTheOtherActions) {
  TempDir data;
  ::setenv("APPDATA", data.path.c_str(), 1);
  FrameHarness h(false);
  h.app.hotkeys.global = false;
  const KeyCombo ctrl_k{'k', key_modifier::ctrl};
  // The n-th item drawn with this text, clicked.
  const auto click_nth = [&](std::string_view text, std::size_t n) {
    DrawRecorder drawn;
    {
      RecordDrawing recording(drawn);
      h.frame();
    }
    std::vector<const DrawnText*> found;
    for (const DrawnText& item : drawn.texts) {
      if (item.text == text) found.push_back(&item);
    }
    ASSERT_GT(found.size(), n) << "not drawn: " << text;
    h.imgui.click(ImVec2((found[n]->min.x + found[n]->max.x) / 2, (found[n]->min.y + found[n]->max.y) / 2),
                  [&] { h.steps(); });
  };
  const auto drawn_text = [&](std::string_view text) {
    DrawRecorder drawn;
    RecordDrawing recording(drawn);
    h.frame();
    return drawn.find(text) != nullptr;
  };

  h.frame();
  h.click("Keys");
  EXPECT_TRUE(h.app.keys_entry.open);
  click_nth("Change", 0);
  ASSERT_EQ(h.app.keys_entry.capturing, HotkeyAction::toggle);
  h.signals.keys = {{0xffe3, key_modifier::ctrl}, ctrl_k};  // Ctrl goes down first, then K
  h.frame();
  EXPECT_EQ(h.app.hotkeys.keys.toggle, ctrl_k);
  EXPECT_TRUE(h.app.modes.panels_visible) << "the keys chosen also toggled";
  EXPECT_NE(file_text(data.path / "The Tarnwick" / "Overlay" / "overlay-keys.ini").find("\ntoggle = Ctrl+K\n"),
            std::string::npos);
  EXPECT_TRUE(drawn_text("Hide [Ctrl+K]"));
  EXPECT_TRUE(drawn_text("now Ctrl+K, saved"));
  h.signals.keys = {ctrl_k};
  h.frame();
  EXPECT_FALSE(h.app.modes.panels_visible);
  h.signals.keys = {default_toggle_keys};  // F1 is nothing now
  h.frame();
  EXPECT_FALSE(h.app.modes.panels_visible);

  click_nth("Change", 1);
  ASSERT_EQ(h.app.keys_entry.capturing, HotkeyAction::interact);
  h.signals.keys = {ctrl_k};
  h.frame();
  EXPECT_EQ(h.app.hotkeys.keys.interact, default_interact_keys);
  EXPECT_FALSE(h.app.keys_entry.capturing);
  EXPECT_TRUE(drawn_text("Ctrl+K is already the show/hide key"));

  // Escape keeps the keys; so does waiting 10 s.
  click_nth("Change", 1);
  h.signals.keys = {{0xff1b, 0}};
  h.frame();
  EXPECT_EQ(h.app.hotkeys.keys.interact, default_interact_keys);
  EXPECT_TRUE(drawn_text("unchanged"));
  click_nth("Change", 1);
  h.now += 10s;
  h.frame();
  EXPECT_FALSE(h.app.keys_entry.capturing);
  EXPECT_EQ(h.app.hotkeys.keys, (KeyBindings{.toggle = ctrl_k}));
  ::unsetenv("APPDATA");
}

// Deciding and drawing only say what is to be done: the keys the player
// chose are neither in force nor written until the frame's last step
// carries them out.
TEST(AppFrame, NewKeysAreTakenOnlyWhenTheFrameCarriesItsActionsOut) {
  TempDir data;
  const ScopedEnv appdata("APPDATA", data.path.string());
  const auto file = data.path / "The Tarnwick" / "Overlay" / "overlay-keys.ini";
  FrameHarness h(false);
  h.app.hotkeys.global = false;  // the wait reads the window's keys
  h.app.keys_entry = {.open = true, .capturing = HotkeyAction::interact, .capture_started = h.now};
  const KeyCombo ctrl_k{'k', key_modifier::ctrl};
  h.signals.keys = {ctrl_k};
  FrameActions actions;
  h.imgui.frame([&] {
    const FrameDecision decision = decide_frame(h.app, take_frame_input(h.signals, h.now), std::nullopt);
    actions = draw_frame(h.app, decision, std::nullopt);
  });
  EXPECT_EQ(actions.keys.rebind, (Rebinding{HotkeyAction::interact, ctrl_k}));
  EXPECT_EQ(h.app.hotkeys.keys, KeyBindings{});
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_FALSE(carry_out_frame(h.app, actions));
  EXPECT_EQ(h.app.hotkeys.keys.interact, ctrl_k);
  EXPECT_NE(file_text(file).find("\ninteract = Ctrl+K\n"), std::string::npos);
  EXPECT_EQ(h.app.keys_entry.notes[1], "now Ctrl+K, saved");
}
