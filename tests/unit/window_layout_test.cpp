// The layout file's reading and writing, and where a window goes so its title
// bar can be reached.
#include <gtest/gtest.h>

#include "app/window_layout.hpp"

namespace {

// Compared character for character with the writer's output, so the blank lines and the final
// newline count. The signature on the first line marks the file as the overlay mode's.
const std::string overlay_file = std::string(layout_signature(true)) + R"(

[Window][Map]
Pos=1500,700
Size=360,360
Collapsed=0

[Window][Storage]
Pos=12,300
Size=300,180
Collapsed=1
)";

TEST(WindowLayout, TheFileReadsBackAsWritten) {
  // The order matters as well: the vectors are compared element by element, and the writer keeps
  // the order it is given.
  const std::vector<WindowPlacement> placements{
      {"Map", {1500, 700}, {360, 360}, false},
      {"Storage", {12, 300}, {300, 180}, true},
  };
  EXPECT_EQ(write_layout_file(placements, true), overlay_file);
  // The same mode flag has to be used for reading as for writing, because the signature depends on
  // it.
  EXPECT_EQ(read_layout_file(overlay_file, true), placements);
  // Far off and negative places survive too: the frame brings them back, not the file.
  const std::vector<WindowPlacement> far{{"My Dino", {-4000, 9000}, {300, 250}, false}};
  EXPECT_EQ(read_layout_file(write_layout_file(far, false), false), far);
  // An empty layout is a layout (every window at its default place).
  EXPECT_EQ(read_layout_file(write_layout_file({}, false), false), std::vector<WindowPlacement>{});
}

// Anything but this mode's own file leaves the defaults.
TEST(WindowLayout, ForeignOrDamagedFilesAreNotLayouts) {
  const std::string sig(layout_signature(true));
  // The rows that start with sig pass the signature check, so each must be refused for the fault
  // it names. In the cut-off row "1500,7" would still read as two numbers; what gives it away are
  // the missing Size and Collapsed. 40000 is above 32767, the largest signed 16-bit value. The
  // binary row passes its length, 10, because it contains null bytes that would otherwise end the
  // string.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"the other mode's file", std::string(layout_signature(false)) + "\n[Window][Map]\nPos=1,2\nSize=3,4\nCollapsed=0\n"},
      {"another program's imgui.ini", "[Window][Map]\nPos=1,2\nSize=3,4\nCollapsed=0\n"},
      {"the settings file", R"({"terrain": true, "grid": false})"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"cut off inside a section", sig + "\n[Window][Map]\nPos=1500,7"},
      {"a field missing", sig + "\n[Window][Map]\nPos=1,2\nCollapsed=0\n"},
      {"a field twice", sig + "\n[Window][Map]\nPos=1,2\nPos=1,2\nSize=3,4\nCollapsed=0\n"},
      {"a window twice", sig + "\n[Window][Map]\nPos=1,2\nSize=3,4\nCollapsed=0\n[Window][Map]\nPos=1,2\nSize=3,4\nCollapsed=0\n"},
      {"not a number", sig + "\n[Window][Map]\nPos=one,2\nSize=3,4\nCollapsed=0\n"},
      {"a fraction", sig + "\n[Window][Map]\nPos=1.5,2\nSize=3,4\nCollapsed=0\n"},
      {"beyond 16 bits", sig + "\n[Window][Map]\nPos=40000,2\nSize=3,4\nCollapsed=0\n"},
      {"a negative size", sig + "\n[Window][Map]\nPos=1,2\nSize=-3,4\nCollapsed=0\n"},
      {"folded neither way", sig + "\n[Window][Map]\nPos=1,2\nSize=3,4\nCollapsed=2\n"},
      {"a field outside a section", sig + "\nPos=1,2\n"},
      {"an unknown field", sig + "\n[Window][Map]\nPos=1,2\nSize=3,4\nCollapsed=0\nScale=2\n"},
      {"a stray line", sig + "\nhello\n"},
      {"a nameless window", sig + "\n[Window][]\nPos=1,2\nSize=3,4\nCollapsed=0\n"},
  };
  for (const auto& [name, text] : cases) {
    // The whole file is refused, not just the bad section: two well-formed sections for the same
    // window yield no placements at all. An empty optional means "not a layout", unlike an empty
    // vector, which is a valid layout without windows.
    EXPECT_EQ(read_layout_file(text, true), std::nullopt) << name;
  }
  // Separate names keep one mode from overwriting the other's layout.
  EXPECT_NE(layout_file_name(true), layout_file_name(false));
}

// ImGui's own text: its windows, with other kinds of sections passed over, and
// only the framed windows are kept.
TEST(WindowLayout, ImGuiTextGivesTheFramedWindows) {
  // This text carries no signature, and a section of another kind is skipped here, whereas the
  // layout file's reader refuses what it does not know.
  const auto windows = read_imgui_windows(
      "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n"
      "[Window][Map]\nPos=530,190\nSize=360,360\nCollapsed=0\n\n"
      "[Table][0x1234ABCD,2]\nColumn 0  Width=80\n\n"
      "[Window][My Dino]\nPos=12,40\nSize=300,250\nCollapsed=1\n\n");
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(windows->size(), 3u);
  // Debug##Default is dropped. My Dino comes before Map although the text has them the other way
  // round, so the filter sets the order and does not keep the input's.
  const std::vector<WindowPlacement> framed{{"My Dino", {12, 40}, {300, 250}, true},
                                            {"Map", {530, 190}, {360, 360}, false}};
  EXPECT_EQ(framed_windows_only(*windows), framed);
}

// A window stays where it is, even partly outside, while enough of its title bar can be grabbed.
// Once it cannot, the window is moved inside the area on both axes, as far as its size allows.
TEST(WindowLayout, TitleBarIsKeptWithinReach) {
  // A 1280 x 720 area; title bars 20 high; 48 of the width must stay inside.
  const Vec2f area_min{0, 0};
  const Vec2f area_max{1280, 720};
  struct Case {
    const char* what;
    Vec2f pos;
    Vec2f size;
    Vec2f expected;
  };
  // With 48 to keep, x may reach 1280 - 48 = 1232, so 1200 stays but 1500 is moved to 1280 - 360 =
  // 920. That row's y of 700 would pass alone, yet it also becomes 720 - 360 = 360. On the left,
  // -312 + 360 leaves exactly 48 and stays; -340 leaves 20 and goes to 0. A height of 0 counts as
  // the title bar's 20, giving 700. Where the window is larger than the area, the top left corner
  // wins.
  const Case cases[] = {
      {"inside", {330, 12}, {360, 360}, {330, 12}},
      {"hanging out right and below, title bar in reach", {1200, 600}, {360, 360}, {1200, 600}},
      {"hanging out left, 48 of the title bar inside", {-312, 100}, {360, 360}, {-312, 100}},
      {"from a larger game window: off the right", {1500, 700}, {360, 360}, {920, 360}},
      {"off the bottom", {330, 719}, {360, 360}, {330, 360}},
      {"title bar above the top", {330, -5}, {360, 360}, {330, 0}},
      {"off the left", {-340, 100}, {360, 360}, {0, 100}},
      {"another screen", {-3000, -2000}, {300, 250}, {0, 0}},
      {"folded, just above the bottom edge", {12, 700}, {300, 20}, {12, 700}},
      {"no height at all, off the bottom", {12, 719}, {300, 0}, {12, 700}},
      {"larger than the area, title bar in reach", {100, 100}, {2000, 1000}, {100, 100}},
      {"larger than the area, title bar above the top", {100, -50}, {2000, 1000}, {0, 0}},
  };
  for (const Case& c : cases) {
    // The last two arguments are the title bar's height and the width of it that must remain
    // inside.
    const Vec2f got = reachable_position(c.pos, c.size, area_min, area_max, 20.0f, 48.0f);
    EXPECT_EQ(got, c.expected) << c.what << ": " << got.x << "," << got.y;
  }
  // The area need not start at the origin.
  EXPECT_EQ(reachable_position({0, 0}, {100, 100}, {50, 60}, {500, 400}, 20.0f, 48.0f), (Vec2f{50, 60}));
}

// Without an overlay, a display size above zero is enough. An overlay must first have been placed,
// and the display must then match the placed rectangle's size; its position, such as 40, 30, plays
// no part.
TEST(WindowLayout, OverlayAreaSettlesOnceTheWindowHasTheGamesSize) {
  EXPECT_TRUE(layout_area_settled(false, std::nullopt, {960, 680}));
  EXPECT_FALSE(layout_area_settled(false, std::nullopt, {0, 0}));  // minimised
  EXPECT_FALSE(layout_area_settled(true, std::nullopt, {1280, 720}));  // not placed yet
  EXPECT_FALSE(layout_area_settled(true, PixelRect{0, 0, 1920, 1080}, {1280, 720}));  // placed, not resized yet
  EXPECT_TRUE(layout_area_settled(true, PixelRect{40, 30, 1920, 1080}, {1920, 1080}));
}

// The windows are laid out in the whole window, but under gamescope, whose
// overlay covers the output, in the part the game's picture takes; and only
// once the area is final.
TEST(WindowLayout, TheAreaIsTheWindowOrUnderGamescopeTheGamesPicture) {
  // An empty area means that it is not final yet, so nothing should be laid out.
  struct Case {
    const char* name;
    bool overlay, gamescope;
    std::optional<PixelRect> placed, game;
    Vec2f display;
    std::optional<LayoutArea> area;
  };
  const PixelRect output{0, 0, 1280, 720};
  // Under gamescope the game's picture is scaled to fit and centred: 800 by 600 grows by the
  // smaller of 1280/800 and 720/600, which is 1.2, to 960 by 720, leaving 160 on each side. 1280
  // by 800 shrinks by 0.9 to 1152 by 720, leaving 64; its offset of 300, 200 is ignored. On a
  // desktop the area starts at 0, 0 although the window sits at 40, 30, because it is in the
  // window's own coordinates.
  for (const Case& c : {
           Case{"windowed", false, false, std::nullopt, std::nullopt, {960, 680},
                LayoutArea{{0, 0}, {960, 680}}},
           Case{"over a game on a desktop", true, false, PixelRect{40, 30, 800, 600}, PixelRect{40, 30, 800, 600},
                {800, 600}, LayoutArea{{0, 0}, {800, 600}}},
           Case{"not resized yet", true, false, PixelRect{40, 30, 800, 600}, PixelRect{40, 30, 800, 600},
                {1280, 720}, std::nullopt},
           Case{"gamescope, 4:3 game on 16:9", true, true, output, PixelRect{0, 0, 800, 600}, {1280, 720},
                LayoutArea{{160, 0}, {1120, 720}}},
           Case{"gamescope, game at an offset on its server", true, true, output,
                PixelRect{300, 200, 1280, 800}, {1280, 720}, LayoutArea{{64, 0}, {1216, 720}}},
           Case{"gamescope, game of the output's shape", true, true, output, PixelRect{0, 0, 1920, 1080},
                {1280, 720}, LayoutArea{{0, 0}, {1280, 720}}},
           Case{"gamescope, no game found", true, true, output, std::nullopt, {1280, 720},
                LayoutArea{{0, 0}, {1280, 720}}},
           Case{"gamescope, not placed (hidden)", true, true, std::nullopt, PixelRect{0, 0, 800, 600}, {1280, 720},
                std::nullopt},
           Case{"gamescope, not resized yet", true, true, PixelRect{0, 0, 1280, 800}, PixelRect{0, 0, 800, 600},
                {1280, 720}, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    const std::optional<LayoutArea> area = layout_area(c.overlay, c.gamescope, c.placed, c.game, c.display);
    // Must come before the dereferences below. When both are empty the case has passed, and the
    // loop goes on.
    ASSERT_EQ(area.has_value(), c.area.has_value());
    if (!area) continue;
    EXPECT_EQ(area->min, c.area->min);
    EXPECT_EQ(area->max, c.area->max);
  }
}

}  // namespace
