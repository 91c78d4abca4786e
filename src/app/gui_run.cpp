/*
 * Wayland is picked only for an ordinary window with no X11 display and a Wayland display named;
 * with neither display, X11 is still chosen.
 */
#include "app/gui_run.hpp"

WindowOptions window_options(const std::string& title, bool overlay) {
  if (overlay) return {.title = title, .width = 1280, .height = 720, .overlay = true};
  return {.title = title, .width = 960, .height = 680, .overlay = false};
}

Shell choose_shell(bool overlay, bool x11_available, bool wayland_display_set) {
  if (overlay || x11_available || !wayland_display_set) return Shell::x11;
  return Shell::wayland;
}
