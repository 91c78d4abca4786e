#pragma once
// A desktop notification through the session bus (the
// org.freedesktop.Notifications service that desktops run): how a program
// without a window or a terminal, the watcher started at login, tells the
// player something.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the bus socket
// in XDG_RUNTIME_DIR when one is there. Nothing when there is no bus (no bus
// is started for one notification).
std::optional<std::string> session_bus_address();

// Shows a notification from this program with the summary and the body
// (plain text) on the bus at address, waiting at most limit in all for the
// bus and the service. A notification service that is not running is not
// started. The error says why none was shown.
std::expected<void, std::string> notify_desktop(const std::string& address, std::string_view summary,
                                                 std::string_view body, std::chrono::milliseconds limit);
