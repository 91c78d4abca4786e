#pragma once
// A window manager that died without a successor leaves its mark on the root
// window: _NET_SUPPORTING_WM_CHECK naming a window that is gone. GLFW reads
// that window's property while it initialises and aborts on the error
// (status 134, and again at every start under the watcher), so the overlay
// looks at the mark on its own connection first.
#include <cstdint>
#include <optional>

struct X11;

// Removes the mark when the window it names no longer exists; the removed
// window id, or nothing when the mark is absent or sound. Done under a server
// grab, so a window manager that starts meanwhile keeps its new mark.
std::optional<std::uint32_t> remove_stale_wm_check(const X11& x11);

// The same on a connection of its own to DISPLAY, printing one "[x11]" line when
// a stale mark was removed. No connection: nothing to do (the toolkit will
// say what is wrong with the display).
void clear_stale_wm_check();
