#pragma once
// gamescope, the compositor of the Steam Deck's gaming mode, seen from X11.
// It runs Steam on one XWayland server (server 0) and each game on another,
// and paints another program's window over the game only as its "external
// overlay": a window on server 0 carrying GAMESCOPE_EXTERNAL_OVERLAY. A game
// started from Steam (and what its launch options start beside it) gets the
// game's server as DISPLAY.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"

struct X11;

// One of gamescope's XWayland servers, as its root window says.
struct GamescopeServer {
  std::uint32_t index = 0;  // 0: the server Steam and the external overlay live on
  std::uint32_t pid = 0;    // gamescope's process, the same on all its servers
  bool operator==(const GamescopeServer&) const = default;
};

// The root of x11's screen carries GAMESCOPE_XWAYLAND_SERVER_ID and
// GAMESCOPE_PID (CARDINAL) and its _NET_SUPPORTING_WM_CHECK window is named
// "steamcompmgr": all three, so no single property or variable decides.
// Nothing on any other server.
std::optional<GamescopeServer> gamescope_server(const X11& x11);

// The displays of the local X sockets in dir ("X1" gives ":1"), by number.
std::vector<std::string> local_displays(const std::filesystem::path& dir);

// Whether the search should end now (a stop signal arrived); empty: never.
using StopAsked = std::function<bool()>;

// How long the search may wait for one socket, and how long it may take.
struct SearchLimits {
  std::chrono::milliseconds per_socket;
  std::chrono::milliseconds whole;
};

struct ServerZeroSearch {
  std::optional<std::string> display;  // gamescope's server 0, fit for the overlay
  std::vector<std::string> lines;      // what was passed over, one line each, for the log
  bool stopped = false;                // a stop was asked: the search ended there
  bool refused = false;                // server 0 was found but is not used (a line says why)
};

// Server 0 of the gamescope of pid among the local X sockets of dir, other
// than the display skip: the first whose root says index 0 and pid. Each
// server is asked over a connection to its socket file whose listener is
// this user (another user's server is never asked, nor sent a cookie), and
// given up when it does not answer within the per-socket limit; sockets
// still unasked when the whole search's time is up are passed over, and
// both are named in lines. A server 0 whose abstract socket name (which
// the toolkit's libxcb tries before the file) is held by another user or
// does not take connections is not used, with a line.
ServerZeroSearch find_server_zero(std::uint32_t pid, const std::string& skip, const std::filesystem::path& dir,
                                  const SearchLimits& limits, const StopAsked& stop = {});

// The listener at the other end of fd, a connection to the local display
// named, when it is not this user: one line saying so; nothing when it is
// (a connection other than a local socket's is not judged). Checked on the
// toolkit's and the overlay window's connections to a server 0 the search
// found: they reach it by name, and its abstract name may change hands
// between the search and their start.
std::optional<std::string> not_own_server(int fd, const std::string& display);

// Where the program's windows go, decided once at the start.
struct OverlayDisplays {
  std::string game;     // the game is looked up and the keys grabbed here (DISPLAY as started)
  std::string overlay;  // the overlay's window goes here
  bool gamescope = false;  // the window is gamescope's external overlay on its server 0
  bool stopped = false;    // a stop was asked during the search: the start ends
};

// Looks at DISPLAY's root, and under gamescope for its server 0 among the
// local X sockets (at most a few seconds, ended early by stop). lines: what
// was found, one line each, for the log.
OverlayDisplays overlay_displays(std::vector<std::string>& lines, const StopAsked& stop = {});
