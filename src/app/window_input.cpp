#include "app/window_input.hpp"

#include <algorithm>
#include <cfloat>
#include <cstddef>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/XKBlib.h>
#include <imgui.h>

#include "platform_linux/key_combo.hpp"

ShellEvents& events_of(GLFWwindow* window) {
  return *static_cast<ShellEvents*>(glfwGetWindowUserPointer(window));
}

namespace {

// The combination pressed: GLFW's scan code is the X11 key code, whose
// symbol (without modifiers) names the key as the grabs do.
void latch_keys(GLFWwindow* window, int, int scancode, int action, int mods) {
  if (action != GLFW_PRESS || scancode <= 0 || scancode > 255) return;
  const KeySym keysym = XkbKeycodeToKeysym(glfwGetX11Display(), static_cast<KeyCode>(scancode), 0, 0);
  if (keysym == NoSymbol) return;
  std::uint8_t modifiers = 0;
  if ((mods & GLFW_MOD_CONTROL) != 0) modifiers |= key_modifier::ctrl;
  if ((mods & GLFW_MOD_SHIFT) != 0) modifiers |= key_modifier::shift;
  if ((mods & GLFW_MOD_ALT) != 0) modifiers |= key_modifier::alt;
  if ((mods & GLFW_MOD_SUPER) != 0) modifiers |= key_modifier::super;
  events_of(window).signals.keys.push_back({normal_keysym(static_cast<std::uint32_t>(keysym)), modifiers});
}

void note_enter(GLFWwindow* window, int entered) { events_of(window).signals.pointer_inside = entered == GLFW_TRUE; }

void note_button(GLFWwindow* window, int button, int action, int) {
  ShellEvents& events = events_of(window);
  if (action == GLFW_PRESS && button >= 0 && static_cast<std::size_t>(button) < events.pressed.size())
    events.pressed[static_cast<std::size_t>(button)] = true;
}

void note_focus(GLFWwindow* window, int focused) { events_of(window).focused = focused == GLFW_TRUE; }

void note_refresh(GLFWwindow* window) { events_of(window).signals.repaint_needed = true; }

void note_size(GLFWwindow* window, int width, int height) {
  events_of(window).window_width = width;
  events_of(window).window_height = height;
}

void note_framebuffer(GLFWwindow* window, int width, int height) {
  events_of(window).framebuffer_width = width;
  events_of(window).framebuffer_height = height;
}

void note_scale(GLFWwindow* window, float scale_x, float) { events_of(window).new_scale = scale_x; }

// The shapes GLFW 3.3 has; the others show the arrow, as with the stock backend.
int glfw_shape(ImGuiMouseCursor cursor) {
  switch (cursor) {
    case ImGuiMouseCursor_TextInput: return GLFW_IBEAM_CURSOR;
    case ImGuiMouseCursor_ResizeNS: return GLFW_VRESIZE_CURSOR;
    case ImGuiMouseCursor_ResizeEW: return GLFW_HRESIZE_CURSOR;
    case ImGuiMouseCursor_Hand: return GLFW_HAND_CURSOR;
    default: return GLFW_ARROW_CURSOR;
  }
}

// Sent to the server only when ImGui asks for another shape.
void update_cursor(GLFWwindow* window, ShellEvents& events) {
  const ImGuiIO& io = ImGui::GetIO();
  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) != 0 ||
      glfwGetInputMode(window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED)
    return;
  const ImGuiMouseCursor wanted = io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
  if (wanted == events.cursor_shape) return;
  events.cursor_shape = wanted;
  if (wanted == ImGuiMouseCursor_None || wanted < 0 ||
      static_cast<std::size_t>(wanted) >= events.cursors.size()) {
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return;
  }
  GLFWcursor*& cursor = events.cursors[static_cast<std::size_t>(wanted)];
  if (cursor == nullptr) cursor = glfwCreateStandardCursor(glfw_shape(wanted));  // freed by glfwTerminate
  glfwSetCursor(window, cursor);
  glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

}  // namespace

void watch_window_input(GLFWwindow* window, ShellEvents& events) {
  glfwSetWindowUserPointer(window, &events);
  glfwSetKeyCallback(window, latch_keys);
  glfwSetCursorEnterCallback(window, note_enter);
  glfwSetMouseButtonCallback(window, note_button);
  glfwSetWindowFocusCallback(window, note_focus);
  glfwSetWindowRefreshCallback(window, note_refresh);
  glfwSetWindowSizeCallback(window, note_size);
  glfwSetFramebufferSizeCallback(window, note_framebuffer);
  glfwSetWindowContentScaleCallback(window, note_scale);
  glfwGetWindowSize(window, &events.window_width, &events.window_height);
  glfwGetFramebufferSize(window, &events.framebuffer_width, &events.framebuffer_height);
  events.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
  events.signals.pointer_inside = glfwGetWindowAttrib(window, GLFW_HOVERED) == GLFW_TRUE;
}

void begin_input_frame(GLFWwindow* window, ShellEvents& events) {
  ImGuiIO& io = ImGui::GetIO();
  const int width = events.window_width;
  const int height = events.window_height;
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  if (width > 0 && height > 0) {
    io.DisplayFramebufferScale =
        ImVec2(static_cast<float>(events.framebuffer_width) / static_cast<float>(width),
               static_cast<float>(events.framebuffer_height) / static_cast<float>(height));
  }

  const double now = glfwGetTime();
  io.DeltaTime = events.last_time > 0.0 ? std::max(static_cast<float>(now - events.last_time), 1e-6f)
                                        : 1.0f / 60.0f;
  events.last_time = now;

  // A click shorter than a frame still counts as held for this frame.
  for (std::size_t i = 0; i < events.pressed.size(); ++i) {
    io.MouseDown[i] =
        events.pressed[i] || glfwGetMouseButton(window, static_cast<int>(i)) == GLFW_PRESS;
    events.pressed[i] = false;
  }

  // The pointer counts while it is over the window, or anywhere while the
  // window has the focus (a drag that leaves the window). It is read on every
  // such frame: the window asks for motion hints, and reading the pointer is
  // what lets the server send the next one. (Reading it only after a motion
  // event can stall: GLFW drops a hint at the position the enter event gave.)
  if (events.signals.pointer_inside || events.focused) {
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  } else {
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }

  update_cursor(window, events);
}
