#pragma once
// What the window's callbacks learn between frames, and each frame's ImGui
// input made from it. The frame asks the X server only for the pointer, and
// only while it is over the window: the stock GLFW backend asks for the
// window size, the framebuffer size, the focus and the pointer on every
// frame, four round trips that cost more than the frame itself while the
// player moves the mouse over the overlay.
#include <array>
#include <optional>

#include "app/window_signals.hpp"

struct GLFWwindow;
struct GLFWcursor;

struct ShellEvents {
  WindowSignals signals;
  std::optional<float> new_scale;  // the window's content scale changed
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  int window_width = 0;
  int window_height = 0;
  bool focused = false;
  std::array<bool, 5> pressed{};  // a button went down since the last frame
  double last_time = 0.0;
  int cursor_shape = -2;  // the ImGui cursor last shown; -2: none set yet
  std::array<GLFWcursor*, 9> cursors{};  // made when first needed
};

// Installs the callbacks (before the ImGui backend's, which call them first)
// and reads the starting sizes and focus once. The window's user pointer is
// the events record.
void watch_window_input(GLFWwindow* window, ShellEvents& events);

// In place of ImGui_ImplGlfw_NewFrame: display size, time step, mouse and
// cursor shape from what the callbacks recorded.
void begin_input_frame(GLFWwindow* window, ShellEvents& events);

ShellEvents& events_of(GLFWwindow* window);
