#pragma once
// The two lines the program prints when it starts without an X11 display.
#include <string>

inline const std::string no_display_line =
    "[overlay] no X11 display (no DISPLAY is set). The overlay cannot follow the game on a "
    "Wayland-only session: a Wayland client may not read another window's geometry, see which "
    "window has focus, or place itself above another application.";
inline const std::string windowed_instead_line =
    "[overlay] Starting as an ordinary window instead. For the in-game overlay, log in with an "
    "X11 (\"Xorg\") session.";
// Both, each ending its line, as they begin standard error.
inline const std::string no_x11_lines = no_display_line + "\n" + windowed_instead_line + "\n";
