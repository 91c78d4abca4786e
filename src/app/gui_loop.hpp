#pragma once
// The X11 window shell: the native window through GLFW, the overlay window's
// X11 requests, and the loop of frames (frame_loop.hpp).
#include <expected>

#include "app/gui_run.hpp"

std::expected<void, GuiFailure> run_gui(const GuiRun& run);
