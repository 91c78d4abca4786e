#pragma once
// What kind of display session the overlay runs in, and the "--x11-probe"
// printout of everything the game lookup sees.
#include <expected>
#include <string>
#include <vector>

enum class SessionKind { X11, XWayland };

// Opens and closes a connection of its own; the error text says why there is
// no X11 display.
std::expected<SessionKind, std::string> probe();

// The printout's lines, without line breaks. Uses (and keeps) the calling
// thread's X11 connection.
std::vector<std::string> probe_lines();

// The "--x11-probe" printout on standard output.
void print_probe();
