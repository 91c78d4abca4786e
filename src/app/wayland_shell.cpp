#include "app/wayland_shell.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/frame_loop.hpp"
#include "app/sdl_library.hpp"
#include "app/stop_signals.hpp"
#include "app/wayland_input.hpp"
#include "map/map_textures.hpp"
#include "ui/text_style.hpp"

namespace {

std::string sdl_error(const SdlApi& sdl) {
  const char* text = sdl.GetError();
  return text && *text ? text : "unknown SDL failure";
}

struct SdlSession {
  const SdlApi& sdl;
  ~SdlSession() { sdl.Quit(); }
};

struct SdlWindow {
  const SdlApi& sdl;
  SDL_Window* window = nullptr;
  ~SdlWindow() {
    if (window) sdl.DestroyWindow(window);
  }
};

struct SdlContext {
  const SdlApi& sdl;
  SDL_GLContext context = nullptr;
  ~SdlContext() {
    if (context) sdl.GL_DeleteContext(context);
  }
};

// What the loop keeps for its window besides the App: the input record
// (reached by the clipboard callbacks through their user data), the text
// helpers' state of the ImGui context, the event that wakes the loop, the
// window with its compositor connection and pace once they exist, and what
// the loop keeps from frame to frame.
struct WaylandShell {
  const SdlApi& sdl;
  WaylandInput input;
  UiState ui;
  std::uint32_t wake_event_type = 0;
  SDL_Window* window = nullptr;
  wl_display* display = nullptr;  // nothing when SDL does not say
  FramePacer pacer;
  FrameLoop loop;
};

// The window's input for ImGui, added to the shared session (frame_loop.hpp).
struct ImGuiWayland {
  const SdlApi& sdl;
  WaylandInput& input;
  explicit ImGuiWayland(WaylandShell& shell) : sdl(shell.sdl), input(shell.input) {
    watch_wayland_input(sdl, input);
  }
  ~ImGuiWayland() { release_wayland_input(sdl, input); }
  ImGuiWayland(const ImGuiWayland&) = delete;
  ImGuiWayland& operator=(const ImGuiWayland&) = delete;
};

int refresh_rate(const SdlApi& sdl, SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = sdl.GetWindowDisplayIndex(window);
  if (sdl.GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

// A frame soon, from any thread (the poller after new data): an event of our
// own type wakes the wait.
void post_wake(void* context) {
  const auto& shell = *static_cast<const WaylandShell*>(context);
  SDL_Event event{};
  event.type = shell.wake_event_type;
  shell.sdl.PushEvent(&event);
}

// The compositor went away (SDL then reports a quit): a failure, as a lost
// X server is on X11, not the player closing the window.
std::optional<std::string> connection_lost(const WaylandShell& shell) {
  const int error = shell.display ? shell.sdl.wl_display_get_error(shell.display) : 0;
  if (error == 0) return std::nullopt;
  return fmt::format("the connection to the Wayland compositor was lost ({})", std::strerror(error));
}

// The frames, until the window is closed, the compositor is lost or a signal ends the run.
void run_frames(WaylandShell& shell, App& app, std::atomic<bool>& window_shown) {
  const SdlApi& sdl = shell.sdl;
  SDL_Window* w = shell.window;
  WaylandInput& input = shell.input;
  FrameLoop& loop = shell.loop;
  while (!input.closed && !connection_lost(shell) && !stop_signalled()) {
    // Events: what the window's events latched since the last frame. No
    // lookup and no push: this shell has windowed mode only.
    const WindowSize size = window_size(sdl, w);
    const Clock::time_point frame_start = begin_frame(loop, size.scale());
    const FrameInput frame_input = take_frame_input(input.signals, frame_start);
    const FrameDecision decision = decide_frame(app, frame_input, std::nullopt);
    window_shown.store(true, std::memory_order_release);  // the browser may open
    // Draw.
    ImGui_ImplOpenGL3_NewFrame();
    begin_wayland_frame(sdl, input, size);
    ImGui::NewFrame();
    const FrameActions actions = draw_frame(app, decision, std::nullopt);
    // Act: what the frame decided and the windows asked for.
    const bool quit = carry_out_frame(app, actions);  // true on a closing frame, which draws nothing
    ImGui::Render();
    // Paint, only when the picture changed.
    const PaintTarget target{.width = size.pixels_wide,
                             .height = size.pixels_high,
                             .repaint_needed = frame_input.repaint_needed,
                             .composited = true};  // every Wayland session composites
    const FramePicture picture = end_build(loop, target);
    if (paint(loop, target, picture)) sdl.GL_SwapWindow(w);
    if (quit) input.closed = true;
    if (end_frame(loop)) continue;  // new characters in the font atlas: draw them at once
    // Wait for the next refresh, then for events until the interval is over.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(pace_frame(loop, shell.pacer, frame_start));
    SDL_Event event;
    if (wait.count() > 0 ? sdl.WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0
                         : sdl.PollEvent(&event) != 0) {
      take_wayland_event(event, input);
    }
    while (sdl.PollEvent(&event) != 0) take_wayland_event(event, input);
  }
}

}  // namespace

std::expected<void, GuiFailure> run_wayland_gui(const GuiRun& run) {
  const auto api = sdl_api();
  if (!api) return std::unexpected(GuiFailure{api.error()});
  const SdlApi& sdl = **api;
  MapDecoding map_decoding = start_map_decoding();  // overlaps the connection, window and context set-up
  sdl.SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  sdl.SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "1");  // the frame on GNOME and weston
  // SIGINT and SIGTERM end the program as they do on X11, not as a quit
  // event that a stalled loop would never read.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.Init(SDL_INIT_VIDEO) != 0) return std::unexpected(GuiFailure{sdl_error(sdl)});
  SdlSession sdl_session{sdl};
  WaylandShell shell{.sdl = sdl, .wake_event_type = sdl.RegisterEvents(1)};

  sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  sdl.GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  sdl.GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  sdl.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  sdl.GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Decorated, resizable and shown, like GLFW's default window; the size is
  // in points, and a scaled output gets a larger drawable.
  SdlWindow window{sdl, sdl.CreateWindow(run.options.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                         SDL_WINDOWPOS_UNDEFINED, run.options.width,
                                         run.options.height,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                             SDL_WINDOW_ALLOW_HIGHDPI)};
  if (!window.window) return std::unexpected(GuiFailure{sdl_error(sdl)});
  SDL_Window* w = window.window;
  SdlContext gl{sdl, sdl.GL_CreateContext(w)};
  if (!gl.context) return std::unexpected(GuiFailure{sdl_error(sdl)});
  sdl.GL_MakeCurrent(w, gl.context);
  sdl.GL_SetSwapInterval(1);
  SDL_SysWMinfo wm{};
  SDL_VERSION(&wm.version);
  shell.window = w;
  shell.display = sdl.GetWindowWMInfo(w, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_WAYLAND
                      ? wm.info.wl.display
                      : nullptr;
  shell.pacer = frame_pacer(refresh_rate(sdl, w));
  shell.loop.scale = window_size(sdl, w).scale();
  const ImGuiSession imgui_session(shell.ui, shell.loop.scale);
  const ImGuiWayland imgui_wayland(shell);

  auto app = create_app(run, false, std::move(map_decoding));
  if (!app) return std::unexpected(app.error());
  // Cleared before SDL ends, which the wake calls into.
  const WakeInstalled wake(**app, {post_wake, &shell});
  run_frames(shell, **app, run.shared->window_shown);
  finish_app(**app);
  if (auto lost = connection_lost(shell)) return std::unexpected(GuiFailure{*lost});
  app->reset();  // textures go while the GL context still exists
  return {};
}
