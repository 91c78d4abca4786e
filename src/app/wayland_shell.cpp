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
#include <thread>

#include "app/app.hpp"
#include "app/frame_paint.hpp"
#include "app/frame_stats.hpp"
#include "app/sdl_library.hpp"
#include "app/stop_signals.hpp"
#include "app/wayland_input.hpp"
#include "map/map_textures.hpp"
#include "ui/atlas_rules.hpp"
#include "ui/font_fallback.hpp"
#include "ui/text_style.hpp"
#include "ui/ui_scale.hpp"

Shell choose_shell(bool overlay, bool x11_available, bool wayland_display_set) {
  if (overlay || x11_available || !wayland_display_set) return Shell::x11;
  return Shell::wayland;
}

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

struct ImGuiWaylandSession {
  const SdlApi& sdl;
  WaylandInput& input;
  ImGuiWaylandSession(WaylandShell& shell, float scale) : sdl(shell.sdl), input(shell.input) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // the layout goes to the data directory (layout_keeper.hpp)
    attach_ui_state(shell.ui);
    limit_font_atlas_to_renderer();
    bake_ui(scale);
    watch_wayland_input(sdl, input);
    ImGui_ImplOpenGL3_Init("#version 330 core");
  }
  ~ImGuiWaylandSession() {
    ImGui_ImplOpenGL3_Shutdown();
    release_wayland_input(sdl, input);
    ImGui::DestroyContext();
  }
  ImGuiWaylandSession(const ImGuiWaylandSession&) = delete;
  ImGuiWaylandSession& operator=(const ImGuiWaylandSession&) = delete;
};

std::chrono::nanoseconds refresh_period(const SdlApi& sdl, SDL_Window* window) {
  SDL_DisplayMode mode{};
  int rate = 0;
  const int display = sdl.GetWindowDisplayIndex(window);
  if (sdl.GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) rate = mode.refresh_rate;
  if (rate <= 0) rate = 60;
  return std::chrono::nanoseconds(1'000'000'000 / rate);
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
  start_map_decoding();  // overlaps the connection, window and context set-up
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
  const auto min_interval = refresh_period(sdl, w);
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

  float scale = window_size(sdl, w).scale();
  ImGuiWaylandSession imgui_session(shell, scale);

  auto app = std::make_unique<App>();
  const AppSetup setup{.auto_close = run.auto_close,
                       .shared = run.shared,
                       .overlay = false,
                       .load_textures = true,
                       .x11 = false};
  if (auto created = init_app(*app, setup); !created) {
    return std::unexpected(GuiFailure{created.error(), false});
  }
  // Cleared before SDL ends, which the wake calls into.
  const WakeInstalled wake(*app, {post_wake, &shell});

  FramePort port{
      .close = [&input] { input.closed = true; },
      .set_passthrough = [](bool) {},  // windowed mode never sends it
      .native_x11_window = [] { return std::optional<std::uint32_t>(); },
      .game_target = [](std::uint32_t) { return std::optional<GameTarget>(); },
      .apply_styles = [](std::uint32_t, bool, const PixelRect&, std::uint32_t) { return false; },
  };

  // The same pace as the X11 shell: a frame at least every 250 ms, sooner on
  // input or new data, at most one per display refresh.
  constexpr auto frame_interval = std::chrono::milliseconds(250);
  PaintState paint;
  std::optional<Clock::time_point> last_atlas_rebuild;
  FrameStats frame_stats;
  const auto take = [&input](const SDL_Event& event) { take_wayland_event(event, input); };
  while (!input.closed && !connection_lost() && !stop_signalled()) {
    const auto frame_start = Clock::now();
    const WindowSize size = window_size(sdl, w);
    if (const float now_scale = size.scale(); now_scale != scale) {
      rescale_ui(scale, now_scale);
      upload_font_atlas();
      scale = now_scale;
    }
    ImGui_ImplOpenGL3_NewFrame();
    begin_wayland_frame(sdl, input, size);
    ImGui::NewFrame();
    take_window_signals(input.signals, port);
    run_frame(*app, port);
    ++frame_stats.run;
    frame_stats.rendered += paint_frame(paint,
                                        {.width = size.pixels_wide,
                                         .height = size.pixels_high,
                                         .repaint_needed = &input.signals.repaint_needed,
                                         .composited = true,  // every Wayland session composites
                                         .swap = [&sdl, w] { sdl.GL_SwapWindow(w); }},
                                        nullptr);
    if (atlas_rebuild_due(last_atlas_rebuild, Clock::now()) &&
        extend_atlas_if_needed(*ImGui::GetIO().Fonts)) {
      last_atlas_rebuild = Clock::now();
      upload_font_atlas();
      continue;
    }

    const auto remaining = frame_interval - (Clock::now() - frame_start);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    SDL_Event event;
    if (wait > 0 ? sdl.WaitEventTimeout(&event, static_cast<int>(wait)) != 0
                 : sdl.PollEvent(&event) != 0) {
      take(event);
    }
    // Whatever arrives before the next refresh joins the next frame.
    if (Clock::now() < frame_start + min_interval) std::this_thread::sleep_until(frame_start + min_interval);
    while (sdl.PollEvent(&event) != 0) take(event);
  }
  finish_app(*app);
  if (auto lost = connection_lost()) return std::unexpected(GuiFailure{*lost});
  app.reset();  // textures go while the GL context still exists
  return {};
}
