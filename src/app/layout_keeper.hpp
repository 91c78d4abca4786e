#pragma once
// Keeps Dear ImGui's window layout in the data directory (window_layout.hpp):
// read at the start, handed to ImGui once the overlay's area is final,
// written when ImGui says it changed (at most every io.IniSavingRate seconds)
// and at the end of the run, through the same atomic replace as the other
// data files. ImGui's own ini file stays
// off (io.IniFilename is null), so nothing goes into the working directory.
#include <optional>
#include <string>
#include <vector>

#include "app/window_layout.hpp"
#include "base/geometry.hpp"

struct LayoutKeeper {
  bool overlay = true;          // which of the two files
  std::vector<WindowPlacement> saved;  // the file's windows, in points, until they are placed
  bool placed = false;          // the saved layout has been handed to ImGui (or there was none)
  std::string last_saved;       // the file's text as last read or written
  std::string last_failure;     // the last save failure reported
};

// Reads the file of the mode (overlay or windowed). A missing, unreadable or
// foreign file leaves the default places, and the next save replaces it.
LayoutKeeper read_saved_layout(bool overlay);

// The first time it is called: hands the file's windows to ImGui, each moved
// inside the area where its title bar could not be reached. Inside a frame,
// before the windows are begun.
void place_saved_layout(LayoutKeeper& keeper, const LayoutArea& area);

// Whether ImGui asks for a save this frame (save_layout_now then writes it).
// Before the saved layout was placed the ask is dropped: the defaults must
// not replace it.
bool layout_save_asked(const LayoutKeeper& keeper);

// Writes the layout if it differs from the file (the end of the run). Nothing
// before the saved layout was placed: the defaults must not replace it.
void save_layout_now(LayoutKeeper& keeper);

// Whether the window with this title is folded, or will open folded from the
// saved layout.
bool window_folded(const char* title);

// The size the saved layout gives a window that has not been begun yet.
// Handing it to ImGui as the window's size lets the window show in its first
// frame, as a window with a default size does (ImGui hides a new window whose
// size it must work out itself for one frame).
std::optional<Vec2f> saved_size_of_new_window(const char* title);

// Where the window with this title must be moved this frame so its title bar
// can be reached in the area; nothing when it is fine where it is or does not
// exist yet.
std::optional<Vec2f> reachable_window_position(const char* title, const LayoutArea& area);
