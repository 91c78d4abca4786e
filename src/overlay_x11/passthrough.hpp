#pragma once
// Mouse pass-through for the overlay window: an empty XShape input region lets
// every click through to the window below; removing the input shape restores input.
#include <cstdint>

struct X11;

// False when the request could not be sent.
bool set_mouse_passthrough(const X11& x11, std::uint32_t window, bool passthrough);
