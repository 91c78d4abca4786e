#include "app/gui_loop.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "app/app.hpp"
#include "app/frame_loop.hpp"
#include "app/overlay_window.hpp"
#include "app/stop_signals.hpp"
#include "app/window_input.hpp"
#include "base/diagnostic.hpp"
#include "map/map_textures.hpp"
#include "platform_linux/display_loss.hpp"
#include "platform_linux/game_target.hpp"
#include "platform_linux/pointer_motion.hpp"
#include "platform_linux/protocol_errors.hpp"
#include "platform_linux/wm_check.hpp"
#include "platform_linux/unmanaged_window.hpp"
#include "platform_linux/visual_depths.hpp"
#include "platform_linux/x11.hpp"
#include "ui/text_style.hpp"

namespace {

// GLFW keeps the last error of the calling thread itself, so no error
// callback (which gets no user pointer) and no global are needed for it.
std::string glfw_failure() {
  const char* description = nullptr;
  glfwGetError(&description);
  return description ? description : "unknown GLFW failure";
}

float content_scale(GLFWwindow* window) {
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  return scale_x > 0.0f ? scale_x : 1.0f;
}

int refresh_rate() {
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) return mode->refreshRate;
  }
  return 0;
}

// transparent: the overlay's framebuffer has alpha (see visual_depths.hpp for
// a server where it cannot).
void set_window_hints(const WindowOptions& options, bool transparent) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "the-tarnwick-overlay");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "the-tarnwick-overlay");
  // The size is in points: on a HiDPI screen the window gets the scaled size.
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  if (options.overlay) {
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, transparent ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // mapped later, already over the game
  }
}

// After the X server is lost, the toolkit, its window and the GL objects on
// them are left as they are: their clean-up would talk to the dead server, and
// the process ends right after.
struct GlfwSession {
  ~GlfwSession() {
    if (!display_lost()) glfwTerminate();
  }
};

bool left_as_is() { return display_lost().has_value(); }

struct WindowDeleter {
  void operator()(GLFWwindow* window) const {
    if (!display_lost()) glfwDestroyWindow(window);
  }
};

// What the loop keeps for its window besides the App: the record the
// window's callbacks write (reached through the window's user pointer) and
// the text helpers' state of the ImGui context.
struct ShellState {
  ShellEvents events;
  UiState ui;
};

// ImGui's GLFW backend, added to the shared session (frame_loop.hpp).
struct ImGuiGlfw {
  explicit ImGuiGlfw(GLFWwindow* window) { ImGui_ImplGlfw_InitForOpenGL(window, true); }
  ~ImGuiGlfw() {
    if (!left_as_is()) ImGui_ImplGlfw_Shutdown();
  }
  ImGuiGlfw(const ImGuiGlfw&) = delete;
  ImGuiGlfw& operator=(const ImGuiGlfw&) = delete;
};

// The window's picture: painted only when it changed (frame_paint.hpp).
PaintTarget paint_target(GLFWwindow* window, bool composited) {
  ShellEvents& events = events_of(window);
  return {.width = events.framebuffer_width,
          .height = events.framebuffer_height,
          .repaint_needed = &events.signals.repaint_needed,
          .composited = composited,
          .swap = [window] { glfwSwapBuffers(window); }};
}

}  // namespace

std::expected<void, GuiFailure> run_gui(const GuiRun& run) {
  MapDecoding map_decoding = start_map_decoding();  // overlaps the display connection, window and context set-up
  clear_stale_wm_check();  // before GLFW reads it
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
  // A GLFW built for Wayland too would pick Wayland on a Wayland desktop,
  // where overlay mode cannot follow the game: this shell is the X11 one.
  glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
  if (!glfwInit()) return std::unexpected(GuiFailure{glfw_failure()});
  GlfwSession glfw_session;
  watch_display_loss(glfwGetX11Display());
  // Before the first window: the toolkit's temporary handlers put this one back.
  watch_protocol_errors(glfwGetX11Display());
  // Asked now, while the display is surely there: GLFW's monitor queries do
  // not survive a display that went away during the set-up below.
  const FramePacer pacer = frame_pacer(refresh_rate());

  const bool overlay = run.options.overlay;
  const bool transparent = overlay && visual_depths_listed_right(glfwGetX11Display());
  if (overlay && !transparent) {
    print_diagnostic(
        "[overlay] this X server (several screens joined by Xinerama) offers no usable "
        "visual with alpha: the overlay is drawn opaque and cut to its panels.\n");
  }
  set_window_hints(run.options, transparent);
  // Overlay mode: unmanaged from creation, so no window manager frames it,
  // moves it, gives it the focus when it is mapped or stacks a fullscreen game
  // above it; it is then in no taskbar or pager either.
  set_create_unmanaged(overlay);
  std::unique_ptr<GLFWwindow, WindowDeleter> window(glfwCreateWindow(
      run.options.width, run.options.height, run.options.title.c_str(), nullptr, nullptr));
  set_create_unmanaged(false);
  if (!window) return std::unexpected(GuiFailure{glfw_failure()});
  GLFWwindow* w = window.get();
  const auto x11_window = [w]() -> std::optional<std::uint32_t> {
    const Window id = glfwGetX11Window(w);
    if (id == 0) return std::nullopt;
    return static_cast<std::uint32_t>(id);
  };
  if (auto id = x11_window()) watch_own_window(*id);
  // The overlay window's requests go out on a connection of its own, made
  // with the window, and the game is looked up on another that reconnects;
  // without alpha the window is cut to what it drew, under a compositor too.
  std::optional<OverlayWindow> overlay_window;
  X11Link lookup{.display = run.displays.game};
  if (overlay) {
    auto own = X11::open();  // DISPLAY: the toolkit's display
    if (!own) return std::unexpected(GuiFailure{own.error()});
    const auto id = x11_window();
    if (!id) return std::unexpected(GuiFailure{"the toolkit made no X11 window"});
    overlay_window = create_overlay_window(std::move(*own), *id, !transparent, run.displays.gamescope);
  }
  coalesce_pointer_motion(glfwGetX11Display(), glfwGetX11Window(w));
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);

  ShellState shell;
  ShellEvents& shell_events = shell.events;
  watch_window_input(w, shell_events);  // before the ImGui backend, which chains the callbacks
  FrameLoop loop{.scale = content_scale(w)};
  const ImGuiSession imgui_session(shell.ui, loop.scale, left_as_is);
  const ImGuiGlfw imgui_glfw(w);

  auto app = create_app(run, true, std::move(map_decoding));
  if (!app) return std::unexpected(app.error());
  // Cleared before the toolkit ends, which the wake calls into.
  const WakeInstalled wake(**app, {[](void*) { glfwPostEmptyEvent(); }, nullptr});

  FramePort port{.close = [w] { glfwSetWindowShouldClose(w, GLFW_TRUE); }};
  // What the frame wants of the overlay window, pushed with what it drew.
  std::optional<std::pair<OverlayWanted, Clock::time_point>> wanted;
  ShellFrame frame{.begin_input = [w, &shell_events] { begin_input_frame(w, shell_events); },
                   .signals = &shell_events.signals};
  if (overlay_window) {
    // Under gamescope the overlay window is on another server than the game.
    const std::uint32_t own = run.displays.gamescope ? 0 : overlay_window->window;
    port.game_target = [&loop, &lookup, own]() -> std::optional<GameTarget> {
      const FrameStats::Span span{loop.stats, loop.stats.lookup_ms};
      return game_target(lookup, own);
    };
    port.show_overlay = [&wanted, &overlay_window](const OverlayWanted& frame_wants, Clock::time_point now) {
      wanted.emplace(frame_wants, now);
      return overlay_window->sent.placed;
    };
    frame.before_swap = [&](int width, int height, bool picture_changed) {
      if (!wanted) return;
      push(*overlay_window, wanted->first, wanted->second,
           {.width = width, .height = height, .picture_changed = picture_changed});
      wanted.reset();
    };
  }

  while (!glfwWindowShouldClose(w) && !display_lost() && !protocol_failure() &&
         !stop_signalled()) {
    const auto frame_start = Clock::now();
    // The overlay's window shows once a styling mapped it over the game; a
    // windowed one at creation. Only then may the browser open by itself.
    if (!overlay_window || overlay_window->sent.mapped) {
      run.shared->window_shown.store(true, std::memory_order_release);
    }
    frame.scale = std::exchange(shell_events.new_scale, std::nullopt);
    // Windowed mode does not watch for a compositor: it may have one.
    frame.paint = paint_target(w, !overlay_window || overlay_window->sent.shape.composited);
    if (run_loop_frame(loop, **app, port, frame)) continue;  // new characters: draw them at once
    wait_for_next_frame(loop, pacer, frame_start, [](std::chrono::nanoseconds wait) {
      if (wait.count() > 0) glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
      else glfwPollEvents();
    });
  }
  finish_app(**app);  // the layout is the context's memory alone, so it is kept even then
  if (auto lost = display_lost()) {
    static std::unique_ptr<App> left_behind;  // its textures live on the dead connection
    left_behind = std::move(*app);
    return std::unexpected(GuiFailure{*lost});
  }
  watch_own_window(0);
  if (auto failure = protocol_failure()) return std::unexpected(GuiFailure{*failure});
  app->reset();  // textures go while the GL context still exists
  return {};
}
