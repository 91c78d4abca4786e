/*
 * Chooses between the X11 and Wayland shells and runs the ordinary window on Wayland through SDL
 * and OpenGL. Setup builds a chain of owners (SDL, window, GL context, ImGui, App) whose reverse
 * destruction keeps each layer alive while those above it clean up. Each loop pass turns the
 * collected events into FramePort input, runs and paints a frame, then waits for an event or the
 * frame deadline. Other threads reach the loop only through the wake hook, which pushes an SDL
 * event.
 */
#include "main/wayland_shell.hpp"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "main/app.hpp"
#include "main/font_fallback.hpp"
#include "main/frame_paint.hpp"
#include "main/frame_stats.hpp"
#include "main/ui_scale.hpp"
#include "map/map_textures.hpp"

// Wayland is chosen only for an ordinary window with no usable X11 display and WAYLAND_DISPLAY
// set. With neither display the answer is still X11, so that shell reports the failure.
Shell choose_shell(bool overlay, bool x11_available, bool wayland_display_set) {
  if (overlay || x11_available || !wayland_display_set) return Shell::x11;
  return Shell::wayland;
}

namespace {

std::string sdl_error() {
  const char* text = SDL_GetError();
  return text && *text ? text : "unknown SDL failure";
}

// Declared first in run_wayland_gui and so destroyed last. The hook is cleared before SDL_Quit so
// that post_wake cannot push an event into a closed SDL.
struct SdlSession {
  ~SdlSession() {
    set_wake_hook(nullptr);  // returns once no poller thread is inside it
    SDL_Quit();
  }
};

struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

struct SdlContext {
  // Stays null when context creation fails, so the early return has nothing to delete.
  SDL_GLContext context = nullptr;
  ~SdlContext() {
    if (context) SDL_GL_DeleteContext(context);
  }
};

struct ImGuiSdlSession {
  ImGuiSdlSession(SDL_Window* window, SDL_GLContext context, float scale) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // never write imgui.ini into the working directory
    bake_ui(scale);
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330 core");
  }
  ~ImGuiSdlSession() {
    // Undoes the set-up in reverse. The renderer's shutdown deletes GL objects, so the GL context
    // must still exist; SdlContext is declared earlier and outlives this.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
  ImGuiSdlSession(const ImGuiSdlSession&) = delete;
  ImGuiSdlSession& operator=(const ImGuiSdlSession&) = delete;
};

// Pixels per point: on a scaled Wayland output the drawable is larger than
// the window's size in points.
float content_scale(SDL_Window* window) {
  int width = 0;
  int height = 0;
  int pixels_wide = 0;
  int pixels_high = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_GL_GetDrawableSize(window, &pixels_wide, &pixels_high);
  // A window 960 points wide with a 1440 pixel drawable gives 1.5. A zero width on either side
  // gives 1.0, which avoids a division by zero and a zero scale.
  return width > 0 && pixels_wide > 0 ? static_cast<float>(pixels_wide) / static_cast<float>(width)
                                      : 1.0f;
}

std::chrono::nanoseconds refresh_period(SDL_Window* window) {
  SDL_DisplayMode mode{};
  int rate = 0;
  const int display = SDL_GetWindowDisplayIndex(window);
  // An unknown display falls back to the first one, and a missing or zero rate to 60 Hz, so the
  // division below is always by a positive number. 60 Hz gives 16,666,666 ns.
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) rate = mode.refresh_rate;
  if (rate <= 0) rate = 60;
  return std::chrono::nanoseconds(1'000'000'000 / rate);
}

// A frame soon, from any thread (the poller after new data): an event of
// our own kind wakes the wait.
Uint32 wake_event_type = 0;
void post_wake() {
  SDL_Event event{};
  event.type = wake_event_type;
  // SDL_PushEvent may be called from any thread and copies the event, so a local is enough.
  SDL_PushEvent(&event);
}

struct WindowKeys {
  bool f1 = false;  // F1 pressed since the last frame,
  bool shift = false;  // with Shift
  bool repaint_needed = true;
  bool closed = false;
};

void note_event(const SDL_Event& event, WindowKeys& keys) {
  // Key repeats are ignored, so holding F1 down counts as one press.
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1 && event.key.repeat == 0) {
    keys.f1 = true;
    keys.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
  } else if (event.type == SDL_QUIT) {
    keys.closed = true;
  } else if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_SHOWN: keys.repaint_needed = true; break;
      case SDL_WINDOWEVENT_CLOSE: keys.closed = true; break;
      default: break;
    }
  }
}

void take_event(const SDL_Event& event, WindowKeys& keys) {
  note_event(event, keys);
  // Wake events carry no input; their arrival alone ends the wait, so ImGui does not see them.
  if (event.type != wake_event_type) ImGui_ImplSDL2_ProcessEvent(&event);
}

}  // namespace

std::expected<void, GuiFailure> run_wayland_gui(const GuiRun& run) {
  start_map_decoding();  // overlaps the connection, window and context set-up
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "1");  // decorations on GNOME and weston
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(GuiFailure{sdl_error()});
  SdlSession sdl_session;
  // Has to precede set_wake_hook, since post_wake stamps its events with this type.
  wake_event_type = SDL_RegisterEvents(1);

  // GL attributes take effect when the window and context are created, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Decorated, resizable and visible, like GLFW's default window; the size
  // is in points, and a scaled output gets a larger drawable.
  std::unique_ptr<SDL_Window, SdlWindowDeleter> window(SDL_CreateWindow(
      run.options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
      run.options.width, run.options.height,
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window) return std::unexpected(GuiFailure{sdl_error()});
  SDL_Window* w = window.get();
  SdlContext gl;
  gl.context = SDL_GL_CreateContext(w);
  if (!gl.context) return std::unexpected(GuiFailure{sdl_error()});
  SDL_GL_MakeCurrent(w, gl.context);
  SDL_GL_SetSwapInterval(1);
  const auto min_interval = refresh_period(w);

  float scale = content_scale(w);
  ImGuiSdlSession imgui_session(w, gl.context, scale);
  // Installed only once the event type, window and ImGui are ready, and before init_app, which is
  // handed request_wake.
  set_wake_hook(post_wake);

  auto app = std::make_unique<App>();
  const AppSetup setup{.auto_close = run.auto_close,
                       .shared = run.shared,
                       .overlay = false,
                       .load_textures = true,
                       .wake = request_wake,
                       .x11 = false};
  if (auto created = init_app(*app, setup); !created) {
    // The false marks this as no toolkit failure, so run_program prints the message without its
    // "Error:" prefix.
    return std::unexpected(GuiFailure{created.error(), false});
  }

  WindowKeys keys;
  // There is no X11 window or game to follow here, so those callbacks give empty answers. The
  // close callback refers to keys, which must outlive the port.
  FramePort port{
      .close = [&keys] { keys.closed = true; },
      .set_passthrough = [](bool) {},  // windowed mode never sends it
      .native_x11_window = [] { return std::optional<std::uint32_t>(); },
      .game_target = [](std::uint32_t) { return std::optional<GameTarget>(); },
      .apply_styles = [](std::uint32_t, bool, const WindowRect&, std::uint32_t) { return false; },
  };

  // The same pace as the X11 shell: a frame at least every 250 ms, sooner on
  // input or new data, at most one per display refresh.
  constexpr auto frame_interval = std::chrono::milliseconds(250);
  PaintState paint;
  FrameStats frame_stats;
  while (!keys.closed) {
    const auto frame_start = Clock::now();
    // Checked every frame because the window can move to an output with another scale. It must
    // happen before NewFrame: ImGui locks the font atlas during a frame, and the new texture has
    // to match the atlas before anything is drawn.
    if (const float now_scale = content_scale(w); now_scale != scale) {
      rescale_ui(scale, now_scale);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      scale = now_scale;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    port.window_f1 = keys.f1;
    port.shift_held = keys.shift;
    // Cleared as soon as they are handed over, so one press reaches exactly one frame.
    keys.f1 = false;
    keys.shift = false;
    run_frame(*app, port);
    ++frame_stats.run;
    int pixels_wide = 0;
    int pixels_high = 0;
    SDL_GL_GetDrawableSize(w, &pixels_wide, &pixels_high);
    frame_stats.rendered += paint_frame(paint,
                                        {.width = pixels_wide,
                                         .height = pixels_high,
                                         .repaint_needed = &keys.repaint_needed,
                                         .composited = true,  // every Wayland session composites
                                         .swap = [w] { SDL_GL_SwapWindow(w); }},
                                        nullptr);
    if (extend_atlas_if_needed(*ImGui::GetIO().Fonts)) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      // Skips the wait so that the next frame uses the rebuilt texture at once.
      continue;
    }

    const auto remaining = frame_interval - (Clock::now() - frame_start);
    // Rounds down to whole milliseconds. A frame that took 10 ms leaves up to 240 ms to wait; with
    // less than one left, the queue is only polled.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    SDL_Event event;
    if (wait > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0
                 : SDL_PollEvent(&event) != 0) {
      // Handles the one event that ended the wait; the loop below drains the rest after the
      // refresh pause.
      take_event(event, keys);
    }
    // Whatever arrives before the next refresh joins the next frame.
    if (Clock::now() < frame_start + min_interval) std::this_thread::sleep_until(frame_start + min_interval);
    while (SDL_PollEvent(&event) != 0) take_event(event, keys);
  }
  app.reset();  // textures go while the GL context still exists
  return {};
}
