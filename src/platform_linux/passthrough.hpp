#pragma once
// Mouse pass-through for the overlay window: an empty XShape input region lets
// every click through to the window below; removing the input shape restores input.
#include <cstdint>

// False when the request could not be sent.
bool set_mouse_passthrough(std::uint32_t window, bool passthrough);
