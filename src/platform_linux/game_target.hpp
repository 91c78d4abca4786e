#pragma once
// The game window lookup: which top-level window is the game, where it is in
// root coordinates, and whether it (or the overlay) is the active window.
// Plain values and window ids, so callers need no X11 headers; the X11
// connection is only named.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/geometry.hpp"

struct X11;
struct X11Link;

// Where the game window is and whether it has the focus: what the overlay follows.
struct GameTarget {
  PixelRect rect{0, 0, 1, 1};  // root coordinates, never empty
  bool game_found = false;
  bool focused = false;
  std::uint32_t window = 0;  // the game's client window; 0 when none was found
  bool operator==(const GameTarget&) const = default;
};

// The game's rectangle cut to the screen's (0, 0, screen_width,
// screen_height): the overlay window, and its framebuffer, never grow past
// the screen, however large the matching window says it is. A rectangle
// wholly off the screen gives the whole screen.
PixelRect clamp_to_screen(const PixelRect& rect, std::int32_t screen_width,
                          std::int32_t screen_height);

// Looks the game window up on the link's connection, excluding own_window.
// Nothing when no X11 connection can be opened.
std::optional<GameTarget> game_target(X11Link& link, std::uint32_t own_window);

// The same lookup on an open connection (own_window excluded; 0 excludes nothing).
GameTarget game_target_on(const X11& x11, std::uint32_t own_window);

// The steps of the lookup, each on an open connection; failed requests give
// empty results.
// Possible game windows: the client list, else the WM_STATE walk, else the root's children.
std::vector<std::uint32_t> candidates(const X11& x11);
// Depth-first search for windows carrying WM_STATE (depth ≤ 4, about 257 windows).
void walk_clients(const X11& x11, std::uint32_t window, int depth, std::vector<std::uint32_t>& list);
// _NET_WM_PID of the window or of one of its five nearest ancestors below the root.
std::optional<std::uint32_t> owning_pid(const X11& x11, std::uint32_t window);
// The first viewable candidate (other than exclude) that is the game's
// window by match_game (game_match.hpp).
std::optional<std::uint32_t> find_game(const X11& x11, std::uint32_t exclude);
// The first of windows matching the game pattern: viewable, or in any map
// state when require_viewable is false.
std::optional<std::uint32_t> find_game_among(const X11& x11, std::span<const std::uint32_t> windows,
                                             bool require_viewable);
