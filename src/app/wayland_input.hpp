#pragma once
// The Wayland window's input for ImGui, from SDL's events (SDL is opened at
// run time, so ImGui's own SDL backend, which links it, is not used).
#include <array>
#include <chrono>
#include <optional>

#include <SDL2/SDL.h>
#include <imgui.h>

#include "app/sdl_library.hpp"
#include "app/window_signals.hpp"

struct WaylandInput {
  const SdlApi* sdl = nullptr;  // for the clipboard callbacks, which get only this record
  WindowSignals signals;
  bool closed = false;  // the window's close button
  std::array<bool, 3> pressed{};  // a button went down since the last frame
  std::optional<std::chrono::steady_clock::time_point> last_frame;
  int cursor_shape = -2;  // the ImGui cursor last shown; -2: none set yet
  std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> cursors{};  // made when first needed
  char* clipboard = nullptr;  // SDL's copy, freed when the next one is taken
};

// ImGui's key map and clipboard for this window.
void watch_wayland_input(const SdlApi& sdl, WaylandInput& input);

void take_wayland_event(const SDL_Event& event, WaylandInput& input);

// In place of a backend's NewFrame: display size, time step, mouse and cursor.
// The window's size in points and its drawable's in pixels, read once a frame.
struct WindowSize {
  int width = 0;
  int height = 0;
  int pixels_wide = 0;
  int pixels_high = 0;
  // Pixels per point: on a scaled Wayland output the drawable is larger than
  // the window's size in points.
  float scale() const {
    return width > 0 && pixels_wide > 0 ? static_cast<float>(pixels_wide) / static_cast<float>(width)
                                         : 1.0f;
  }
};
WindowSize window_size(const SdlApi& sdl, SDL_Window* window);

void begin_wayland_frame(const SdlApi& sdl, WaylandInput& input, const WindowSize& size);

// The cursors and the clipboard copy, before SDL ends.
void release_wayland_input(const SdlApi& sdl, WaylandInput& input);
