#pragma once
// What start-up hands either window shell, which shell it is, and how a
// shell's run can fail.
#include <optional>
#include <string>

#include "app/launch.hpp"
#include "platform_linux/command_socket.hpp"
#include "platform_linux/gamescope.hpp"
#include "service/shared_state.hpp"

struct WindowOptions {
  std::string title;
  int width = 960;  // inner size in points
  int height = 680;
  bool overlay = false;  // transparent, undecorated, on top, hidden, unfocused, click-through
};

// The window's first size for a start: 1280×720 points for the overlay,
// 960×680 for the ordinary window.
WindowOptions window_options(const std::string& title, bool overlay);

// Which shell runs the window: the X11 one (GLFW), or the Wayland one when
// there is no X11 display to use and a Wayland display is named.
enum class Shell { x11, wayland };
Shell choose_shell(bool overlay, bool x11_available, bool wayland_display_set);

struct GuiRun {
  WindowOptions options;
  std::optional<Millis> auto_close;
  SharedHandle shared;
  CommandServer* commands = nullptr;  // the command line's channel to this overlay; may be null
  OverlayDisplays displays;  // empty names: DISPLAY for all
};

// A shell runs until its window closes. Failure kinds: the toolkit's own
// description (printed as "Error: {}"), or a fatal creator message printed as it is.
struct GuiFailure {
  std::string message;
  bool toolkit = true;
};
