#pragma once
// The windows' layout between runs: where the player put "My Dino", "Storage"
// and "Map", how large they are and whether they are folded. Dear ImGui keeps
// this in its ini text; the overlay keeps that text in the data directory,
// one file per mode (the overlay's frame is the game's window, the windowed
// mode's its own), never in the working directory. Pure: no file, no ImGui.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"

// The framed windows whose layout is kept, by title (ImGui's identity).
inline constexpr std::array<std::string_view, 3> framed_window_titles{"My Dino", "Storage", "Map"};

// One window's entry: in points in the file, in pixels for ImGui.
struct WindowPlacement {
  std::string title;
  Vec2f pos;
  Vec2f size;
  bool collapsed = false;
  bool operator==(const WindowPlacement&) const = default;
};

// "overlay-layout.ini" or "overlay-layout-windowed.ini".
std::string_view layout_file_name(bool overlay);

// The file's first line, which marks it as this program's layout for that mode.
std::string_view layout_signature(bool overlay);

// A layout file's placements. Nothing when the text is not this mode's layout
// file (another mode's, another program's, damaged), so the caller keeps the
// default places.
std::optional<std::vector<WindowPlacement>> read_layout_file(std::string_view text, bool overlay);

// The window entries of ImGui's own ini text (what SaveIniSettingsToMemory
// gives); sections of other kinds are skipped. Nothing when it holds a line
// that is no part of such a text.
std::optional<std::vector<WindowPlacement>> read_imgui_windows(std::string_view ini);

// The file's text: the signature, then one section per placement in ImGui's
// own form (so it can be handed to LoadIniSettingsFromMemory as it is).
std::string write_layout_file(const std::vector<WindowPlacement>& placements, bool overlay);

// Only the framed windows, in their order (ImGui also remembers its own
// debug window and anything else that was ever begun).
std::vector<WindowPlacement> framed_windows_only(const std::vector<WindowPlacement>& placements);

// Where a window of this size at pos must go so its title bar can be reached
// in the area [area_min, area_max): unchanged while the title bar's top lies
// inside the area and at least `grip` of its width does (or all of it, when
// the window is narrower); otherwise moved the shortest way to lie wholly
// inside, its top-left corner first when it is larger than the area.
Vec2f reachable_position(Vec2f pos, Vec2f size, Vec2f area_min, Vec2f area_max, float title_height,
                         float grip);

// The area the windows are laid out and kept in, in ImGui's coordinates.
struct LayoutArea {
  Vec2f min;
  Vec2f max;
  bool operator==(const LayoutArea&) const = default;
};

// Whether the overlay's area is final for this run, so the layout can be
// placed in it: always in windowed mode; in overlay mode once the window has
// been placed over the game and the toolkit sees that size (before, it still
// has its initial size, and placing the layout there would squeeze it).
bool layout_area_settled(bool overlay, const std::optional<PixelRect>& placed, Vec2f display_size);

// The area the windows are laid out and kept in once it is final for this
// run (layout_area_settled), in the window's own coordinates; nothing before.
// The whole window, but under gamescope, whose overlay covers the output
// while the game is drawn scaled to fit and centred in it, only the game's
// picture: game is the game window's rectangle on its own server, nothing
// when none was found (the whole output then).
std::optional<LayoutArea> layout_area(bool overlay, bool gamescope, const std::optional<PixelRect>& placed,
                                      const std::optional<PixelRect>& game, Vec2f display_size);
