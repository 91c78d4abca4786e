#pragma once
// The ordinary window on a Wayland session without X11 (no XWayland), through
// SDL2's Wayland backend. GLFW as Debian builds it speaks X11 only; every X11
// path keeps using it (gui_loop.hpp). This shell opens windowed mode only:
// there is no overlay without X11.
#include <expected>

#include "app/gui_run.hpp"

// Same contract as run_gui; run.options.overlay must be false.
std::expected<void, GuiFailure> run_wayland_gui(const GuiRun& run);
