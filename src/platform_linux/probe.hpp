#pragma once
// What kind of display session the overlay runs in.
#include <expected>
#include <string>

enum class SessionKind { X11, XWayland };

// The error text says why there is no X11 display.
std::expected<SessionKind, std::string> probe();

// The "--x11-probe" printout on standard output.
void print_probe();
