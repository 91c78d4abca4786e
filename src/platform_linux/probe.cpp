#include "platform_linux/probe.hpp"

#include <cstdlib>

#include <xcb/xcb.h>

// Minimal session check until the full probe lands.
std::expected<SessionKind, std::string> probe() {
  if (std::getenv("DISPLAY") == nullptr) return std::unexpected(std::string("no DISPLAY is set"));
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error != 0) return std::unexpected(std::string("cannot open the X11 display"));
  return std::getenv("WAYLAND_DISPLAY") ? SessionKind::XWayland : SessionKind::X11;
}

void print_probe() {}
