#pragma once
// The game's processes, read from /proc: a window owner's command line and
// whether a process runs this program (the window lookup asks both), and
// whether the game runs at all, with a window or without (the watcher asks,
// to tell a game that shows no X11 window from no game).
#include <cstdint>
#include <string>

// Reads /proc/<pid>/cmdline whole into text; empty when it cannot be read.
// text keeps its capacity, so a lookup allocates nothing per window once
// the buffers have grown.
void read_command_line(std::uint32_t pid, std::string& text);

// Whether the process runs this program: the overlay itself, or under the
// watcher the overlay it started, or the watcher. Its windows and its
// command line (which may well hold the pattern) are never the game's.
bool runs_this_program(std::uint32_t pid);

// Whether a process of this user runs whose command line is the game's
// (command_line_matches with the game pattern, OVERLAY_GAME_MATCH read
// anew), this program's processes aside. Reads the command line of each of
// the user's processes: a few milliseconds, so asked seconds apart.
bool game_process_runs();
