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

// The server behind a local X socket is run by this user and answers the
// start of a connection within timeout (a refusal is an answer too); a
// server that accepts the connection but never speaks does not hang the
// caller, and another user's server is never asked.
bool x_server_answers(const std::filesystem::path& socket, std::chrono::milliseconds timeout);

// Server 0 of the gamescope of pid among the local X sockets of dir, other
// than the display skip: the first whose root says index 0 and pid. Sockets
// that do not answer within timeout are passed over.
std::optional<std::string> find_server_zero(std::uint32_t pid, const std::string& skip,
                                            const std::filesystem::path& dir,
                                            std::chrono::milliseconds timeout);

// Where the program's windows go, decided once at the start.
struct OverlayDisplays {
  std::string game;     // the game is looked up and the keys grabbed here (DISPLAY as started)
  std::string overlay;  // the overlay's window goes here
  bool gamescope = false;  // the window is gamescope's external overlay on its server 0
};

// Looks at DISPLAY's root, and under gamescope for its server 0 among the
// local X sockets. lines: what was found, one line each, for the log.
OverlayDisplays overlay_displays(std::vector<std::string>& lines);
