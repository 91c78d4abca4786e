#pragma once
// What both window shells share: the Dear ImGui session of the window, the
// App's creation, one frame from input to picture, and the pace of frames.
// Each shell keeps only what its window system needs (gui_loop.cpp: GLFW on
// X11; wayland_shell.cpp: SDL2 on Wayland).
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "app/frame_paint.hpp"
#include "app/frame_stats.hpp"
#include "app/gui_run.hpp"
#include "app/window_signals.hpp"
#include "ui/text_style.hpp"

// The ImGui context of the window, with the UI's state and fonts baked at
// scale and the OpenGL renderer (the GL context must be current). The shell
// adds its own platform backend after it and removes it before it ends.
// left_as_is, when given and true at the end: the display is gone, and
// nothing is shut down (it would talk to the dead server).
struct ImGuiSession {
  ImGuiSession(UiState& ui, float scale, bool (*left_as_is)() = nullptr);
  ~ImGuiSession();
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;
  bool (*left_as_is)() = nullptr;
};

// The App of the run, created once the window and its GL context exist, with
// the map images' decoding the shell started before them; a fatal creator
// message comes back as the failure to print.
std::expected<std::unique_ptr<App>, GuiFailure> create_app(const GuiRun& run, bool x11,
                                                          MapDecoding map_decoding);

// The pace of frames: one at least every 250 ms even without input (the
// panels follow new data, the overlay follows the game), sooner on input, a
// hotkey or new data, but never more than one per display refresh, so a burst
// of input (a gaming mouse reports at 1 kHz) is folded into one frame.
struct FramePacer {
  std::chrono::nanoseconds refresh_period{1'000'000'000 / 60};
  std::chrono::milliseconds interval{250};
};

// The pace for a display of this refresh rate in Hz (0 or less: not known, 60 is taken).
FramePacer frame_pacer(int refresh_rate);

// What the loop keeps from one frame to the next besides the App.
struct FrameLoop {
  float scale = 1.0f;  // the content scale the UI is baked for
  PaintState paint;
  std::optional<Clock::time_point> last_atlas_rebuild;
  FrameStats stats;
};

// What the shell's window gives one frame.
struct ShellFrame {
  std::optional<float> scale;         // the window's content scale, when it may have changed
  std::function<void()> begin_input;  // the platform backend's new frame
  WindowSignals* signals = nullptr;   // what the window's events latched since the last frame
  PaintTarget paint;
  std::function<void(int width, int height, bool changed)> before_swap;  // may be empty
  std::function<void()> after_frame;  // after the App's frame, before the picture; may be empty
};

// One frame: the UI rebaked for a new content scale, ImGui's frame around
// run_frame, the picture painted when it changed, and characters new to the
// font atlas baked (at most one rebuild a second). True when the atlas was
// rebuilt: the next frame follows at once and draws them.
bool run_loop_frame(FrameLoop& loop, App& app, FramePort& port, const ShellFrame& frame);

// Waits for the next frame: never sooner than one refresh after frame_start
// (whatever arrives meanwhile joins that frame), then wait_events waits for
// the window system's events for at most the time left of the interval
// (zero: takes what is there without waiting) and takes them in one pass.
void wait_for_next_frame(FrameLoop& loop, const FramePacer& pacer, Clock::time_point frame_start,
                         const std::function<void(std::chrono::nanoseconds)>& wait_events);
