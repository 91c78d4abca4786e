#include "app/wayland_shell.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fmt/format.h>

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
// helpers' state of the ImGui context, and the event that wakes the loop.
struct WaylandShell {
  const SdlApi& sdl;
  WaylandInput input;
  UiState ui;
  std::uint32_t wake_event_type = 0;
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
  WaylandInput& input = shell.input;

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
  const FramePacer pacer = frame_pacer(refresh_rate(sdl, w));
  SDL_SysWMinfo wm{};
  SDL_VERSION(&wm.version);
  wl_display* display = sdl.GetWindowWMInfo(w, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_WAYLAND
                             ? wm.info.wl.display
                             : nullptr;
  // The compositor went away (SDL then reports a quit): a failure, as a lost
  // X server is on X11, not the player closing the window.
  const auto connection_lost = [&sdl, display]() -> std::optional<std::string> {
    const int error = display ? sdl.wl_display_get_error(display) : 0;
    if (error == 0) return std::nullopt;
    return fmt::format("the connection to the Wayland compositor was lost ({})", std::strerror(error));
  };

  FrameLoop loop{.scale = window_size(sdl, w).scale()};
  const ImGuiSession imgui_session(shell.ui, loop.scale);
  const ImGuiWayland imgui_wayland(shell);

  auto app = create_app(run, false, std::move(map_decoding));
  if (!app) return std::unexpected(app.error());
  // Cleared before SDL ends, which the wake calls into.
  const WakeInstalled wake(**app, {post_wake, &shell});

  FramePort port{.close = [&input] { input.closed = true; }};
  WindowSize size;
  ShellFrame frame{.begin_input = [&] { begin_wayland_frame(sdl, input, size); },
                   .signals = &input.signals};
  const auto take = [&input](const SDL_Event& event) { take_wayland_event(event, input); };
  while (!input.closed && !connection_lost() && !stop_signalled()) {
    const auto frame_start = Clock::now();
    size = window_size(sdl, w);
    frame.scale = size.scale();
    frame.paint = {.width = size.pixels_wide,
                   .height = size.pixels_high,
                   .repaint_needed = &input.signals.repaint_needed,
                   .composited = true,  // every Wayland session composites
                   .swap = [&sdl, w] { sdl.GL_SwapWindow(w); }};
    run.shared->window_shown.store(true, std::memory_order_release);  // the browser may open
    if (run_loop_frame(loop, **app, port, frame)) continue;  // new characters: draw them at once
    wait_for_next_frame(loop, pacer, frame_start, [&](std::chrono::nanoseconds wait) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
      SDL_Event event;
      if (ms > 0 ? sdl.WaitEventTimeout(&event, static_cast<int>(ms)) != 0
                 : sdl.PollEvent(&event) != 0) {
        take(event);
      }
      while (sdl.PollEvent(&event) != 0) take(event);
    });
  }
  finish_app(**app);
  if (auto lost = connection_lost()) return std::unexpected(GuiFailure{*lost});
  app->reset();  // textures go while the GL context still exists
  return {};
}
