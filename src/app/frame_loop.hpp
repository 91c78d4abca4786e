#pragma once
// What both window shells share: the Dear ImGui session of the window, the
// App's creation, the loop's own steps around a frame (its clocks, the
// picture painted only when it changed, the font atlas extended after it),
// and the pace of frames.
// Each shell keeps only what its window system needs (gui_loop.cpp: GLFW on
// X11; wayland_shell.cpp: SDL2 on Wayland).
#include <chrono>
#include <expected>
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

// A frame of a shell's loop goes: the window's events taken, the game looked
// up, the frame decided, the overlay window pushed, the windows drawn, the
// picture painted, the next frame waited for. These are the loop's own steps
// around them, with the frame's times kept (frame_stats.hpp).

// The frame starts: its clocks, and the UI baked anew when the window's
// content scale (when it may have changed) differs. The frame's start.
Clock::time_point begin_frame(FrameLoop& loop, std::optional<float> scale);

// ImGui::Render has made the draw data: building the frame ends, painting it
// begins. The picture against the last one shown.
FramePicture end_build(FrameLoop& loop, const PaintTarget& target);

// Paints the picture when it changed or a settle swap is due (frame_paint.hpp).
// True: the shell swaps it to the screen now.
bool paint(FrameLoop& loop, const PaintTarget& target, const FramePicture& picture);

// After the swap: characters new to the font atlas are baked (at most one
// rebuild a second) and the frame's times kept. True when the atlas was
// rebuilt: the next frame follows at once and draws them.
bool end_frame(FrameLoop& loop);

// Sleeps until one refresh after frame_start (whatever arrives meanwhile
// joins the next frame). Then the time left of the interval, for which the
// shell waits for its window system's events and takes them in one pass (zero:
// it takes what is there without waiting).
std::chrono::nanoseconds pace_frame(FrameLoop& loop, const FramePacer& pacer, Clock::time_point frame_start);
