// "--x11-probe" and the session check of overlay mode, through the real binary.
#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/no_x11_lines.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

// Cuts the text at each line break and leaves the breaks out: "a\nb\n" gives "a" and "b", and
// empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // After each cut, start stands just past the break, so it equals text.size() at the end only if
  // the text is empty or ends in a break. For "ab\nc" it stops at 3 of 4: the check below fails
  // and "c" is not returned.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line break";
  return lines;
}

// The map is taken by value so the runtime directory can be added to it; emplace keeps an
// XDG_RUNTIME_DIR the caller already set. The TempDir lives until run_binary has returned.
RunResult probe(std::map<std::string, std::optional<std::string>> env) {
  TempDir runtime;
  env.emplace("XDG_RUNTIME_DIR", runtime.path.string());
  return run_binary({.args = {"--x11-probe"}, .env = env});
}

}  // namespace

TEST(Probe, WithoutDisplayPrintsExactlyTwoLines) {
  const RunResult result = probe({{"DISPLAY", std::nullopt}});
  EXPECT_EQ(result.status, 0);
  // The whole output is compared, so an extra line fails too. Status 0 goes with it: having no
  // display is an answer of the probe, not an error.
  EXPECT_EQ(result.out,
            "session: none (no DISPLAY is set)\n"
            "the overlay cannot follow the game without an X11 display\n");
}

TEST(Probe, UnreachableDisplayIsReportedAsNoSession) {
  const RunResult result = probe({{"DISPLAY", ":59998"}});
  EXPECT_EQ(result.status, 0);
  const auto lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 2u);
  // Only the start is compared; what follows the quoted display name is left open.
  EXPECT_TRUE(lines[0].starts_with("session: none (cannot open X11 display \":59998\"")) << lines[0];
}

TEST(Probe, ListsWindowsAndTheGameLookup) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  // WM_CLASS is two null-terminated strings in a row. The explicit length (5 + 1 + 5 + 1 = 12)
  // keeps both, where a plain literal would end at the first null.
  const xcb_window_t steam =
      display.create({.wm_class = std::string("steam\0Steam\0", 12), .pid = 4242});
  const xcb_window_t odd = display.create({.wm_class = std::string("a\"b\\\0X\0", 7)});

  RunResult result = probe({{"OVERLAY_GAME_MATCH", std::nullopt}});
  EXPECT_EQ(result.status, 0);
  auto lines = lines_of(result.out);
  // Also keeps size() - 4 below from wrapping around, as it is unsigned.
  ASSERT_GE(lines.size(), 5u) << result.out;
  EXPECT_EQ(lines[0], "session: X11");
  EXPECT_EQ(lines[1], "matching windows against: \"theisle\" (override with OVERLAY_GAME_MATCH)");
  ASSERT_TRUE(lines[2].starts_with("top-level windows: "));
  // Four lines are not windows: session, pattern, count and the closing lookup. Six lines in all
  // must therefore say 2.
  EXPECT_EQ(lines[2], fmt::format("top-level windows: {}", lines.size() - 4));
  // The class is printed in lower case with a space for the null between its parts. The line is
  // searched for, not indexed, so other windows and their order do not matter.
  EXPECT_NE(std::ranges::find(lines, fmt::format("  0x{:x} pid=4242 class=\"steam steam\"", steam)),
            lines.end())
      << result.out;
  // This window was given no pid, which prints as 0; the quote and the backslash in its class come
  // out escaped.
  EXPECT_NE(std::ranges::find(lines, fmt::format("  0x{:x} pid=0 class=\"a\\\"b\\\\ x\"", odd)),
            lines.end())
      << result.out;
  // With no game window the rectangle is the whole display.
  EXPECT_EQ(lines.back(), fmt::format("game_present=false focus_is_ours=false rect=(0, 0, {}, {})",
                                      display.width, display.height));

  // A game window, focused by the window manager when it appeared.
  const xcb_window_t game = display.create({.wm_class = std::string("TheIsle\0TheIsle\0", 16),
                                            .x = 200, .y = 100, .width = 1000, .height = 700});
  // Differs from the position asked for at creation, so the rectangle expected below must be the
  // window's current one.
  display.move(game, 210, 120, 1000, 700);
  display.activate(game);
  result = probe({{"OVERLAY_GAME_MATCH", std::nullopt}});
  lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "game_present=true focus_is_ours=true rect=(210, 120, 1000, 700)");

  // The game not active: not ours.
  display.activate(steam);
  result = probe({{"OVERLAY_GAME_MATCH", std::nullopt}});
  lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  // Losing the focus changes only focus_is_ours; the game is still found, with the same rectangle.
  EXPECT_EQ(lines.back(), "game_present=true focus_is_ours=false rect=(210, 120, 1000, 700)");
}

TEST(Probe, PatternIsShownEscapedAndAsGiven) {
  REQUIRE_X11_DISPLAY();
  const RunResult result = probe({{"OVERLAY_GAME_MATCH", "My \"Isle\"\\x"}});
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 2u);
  // The pattern keeps its capitals, unlike the window classes in the list.
  EXPECT_EQ(lines[1],
            "matching windows against: \"My \\\"Isle\\\"\\\\x\" (override with OVERLAY_GAME_MATCH)");
}

// An empty pattern is shown as given, and the lookup takes the first
// viewable window for the game (before, it showed and used "theisle").
TEST(Probe, EmptyPatternIsShownAsGivenAndMatchesTheFirstWindow) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  // This class does not contain "theisle", so the default pattern could not find this window.
  display.create({.wm_class = bytes_of("Firefox"), .x = 10, .y = 20, .width = 900, .height = 700});
  const RunResult result = probe({{"OVERLAY_GAME_MATCH", ""}});
  EXPECT_EQ(result.status, 0);
  const auto lines = lines_of(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "matching windows against: \"\" (override with OVERLAY_GAME_MATCH)");
  // The rectangle is not compared, since another window on the display may come first.
  EXPECT_TRUE(lines.back().starts_with("game_present=true ")) << lines.back();
}

TEST(SessionCheck, OverlayWithoutDisplayFallsBackWithTwoLines) {
  TempDir runtime;
  TempDir data;
  const RunResult result =
      run_binary({.args = {"--overlay", "--mock", "--auto-close-ms", "300"},
                  .env = {{"DISPLAY", std::nullopt},
                          {"XDG_RUNTIME_DIR", runtime.path.string()},
                          {"APPDATA", data.path.string()}}});
  const auto lines = lines_of(result.err);
  // The status is not checked: after these two lines the run still needs some window system to
  // open its window on.
  ASSERT_GE(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[0], no_display_line);
  EXPECT_EQ(lines[1], windowed_instead_line);
}

TEST(SessionCheck, XWaylandIsNotedAndOverlayModeKept) {
  REQUIRE_X11_DISPLAY();
  TempDir runtime;
  TempDir data;
  // WAYLAND_DISPLAY set beside a working X11 display is enough to bring the note; the test starts
  // no compositor.
  const RunResult result = run_binary({.args = {"--overlay", "--mock", "--auto-close-ms", "300"},
                                       .env = {{"WAYLAND_DISPLAY", "wayland-0"},
                                               {"XDG_RUNTIME_DIR", runtime.path.string()},
                                               {"APPDATA", data.path.string()}}});
  EXPECT_EQ(result.status, 0) << result.err;
  const auto lines = lines_of(result.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "[overlay] running through XWayland. The Isle runs on XWayland under Proton, so the "
            "overlay can follow it; it cannot sit above native Wayland windows.");
}
