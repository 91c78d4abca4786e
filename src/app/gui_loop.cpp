#include "app/gui_loop.hpp"

#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "app/app.hpp"
#include "app/frame_loop.hpp"
#include "app/stop_signals.hpp"
#include "app/visible_region.hpp"
#include "app/window_input.hpp"
#include "base/diagnostic.hpp"
#include "map/map_textures.hpp"
#include "overlay_x11/overlay_window.hpp"
#include "overlay_x11/unmanaged_window.hpp"
#include "platform_linux/display_loss.hpp"
#include "platform_linux/game_target.hpp"
#include "platform_linux/gamescope.hpp"
#include "platform_linux/pointer_motion.hpp"
#include "platform_linux/protocol_errors.hpp"
#include "platform_linux/wm_check.hpp"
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

using WindowPtr = std::unique_ptr<GLFWwindow, WindowDeleter>;

// The program's window, on the hints of its mode. Overlay mode's is
// unmanaged from creation, so no window manager frames it, moves it, gives it
// the focus when it is mapped or stacks a fullscreen game above it; it is
// then in no taskbar or pager either.
std::expected<WindowPtr, GuiFailure> open_window(const WindowOptions& options, bool transparent) {
  set_window_hints(options, transparent);
  set_create_unmanaged(options.overlay);
  WindowPtr window(glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr));
  set_create_unmanaged(false);
  if (!window) return std::unexpected(GuiFailure{glfw_failure()});
  if (const Window id = glfwGetX11Window(window.get()); id != 0) watch_own_window(static_cast<std::uint32_t>(id));
  return window;
}

// Under gamescope with a server 0 the start found: the listener of a
// connection to it, when another user's (a line for the end).
std::optional<std::string> server_zero_not_own(const GuiRun& run, int fd) {
  if (!run.displays.gamescope || run.displays.overlay == run.displays.game) return std::nullopt;
  auto refused = not_own_server(fd, run.displays.overlay);
  if (refused) *refused = "[overlay] " + *refused;
  return refused;
}

// Overlay mode: the overlay window's X side. Its requests go out on a
// connection of its own, made with the window (the game is looked up on
// another, which reconnects); without alpha the window is cut to what it
// drew, under a compositor too. Nothing in windowed mode.
std::expected<std::optional<OverlayWindow>, GuiFailure> overlay_side(GLFWwindow* window, const GuiRun& run,
                                                                      bool transparent) {
  if (!run.options.overlay) return std::optional<OverlayWindow>();
  auto own = X11::open();  // DISPLAY: the toolkit's display
  if (!own) return std::unexpected(GuiFailure{own.error()});
  if (const auto refused = server_zero_not_own(run, xcb_get_file_descriptor(own->c()))) {
    return std::unexpected(GuiFailure{*refused, false});
  }
  const Window id = glfwGetX11Window(window);
  if (id == 0) return std::unexpected(GuiFailure{"the toolkit made no X11 window"});
  return std::optional<OverlayWindow>(
      create_overlay_window(std::move(*own), static_cast<std::uint32_t>(id), !transparent, run.displays.gamescope));
}

// What the loop keeps for its window besides the App: the window, the pace
// of its display, in overlay mode the overlay window's X side and the
// connection the game is looked up on, the record the window's callbacks
// write (reached through the window's user pointer), the text helpers' state
// of the ImGui context, and what the loop keeps from frame to frame.
struct ShellState {
  GLFWwindow* window = nullptr;
  FramePacer pacer;
  std::optional<OverlayWindow> overlay;
  X11Link lookup;
  std::uint32_t own_window = 0;  // left out of the lookup (0: the game is on another server)
  ShellEvents events;
  UiState ui;
  FrameLoop loop;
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

// The game window on the game's server, in the frame's lookup time.
std::optional<GameTarget> look_up_game(FrameStats& stats, X11Link& lookup, std::uint32_t own_window) {
  const FrameStats::Span span{stats, stats.lookup_ms};
  return game_target(lookup, own_window);
}

// What the overlay window's shape needs of the frame drawn: the region it
// drew into, which can only change with the picture.
DrawnFrame drawn_frame(const PaintTarget& target, const FramePicture& picture) {
  if (!picture.changed) return {};
  return {.region = drawn_region(target.width, target.height)};
}

// The frames, until the window is closed, the display is lost, a request is
// refused or a signal ends the run.
void run_frames(ShellState& shell, App& app, std::atomic<bool>& window_shown) {
  GLFWwindow* w = shell.window;
  ShellEvents& events = shell.events;
  FrameLoop& loop = shell.loop;
  std::optional<OverlayWindow>& overlay_window = shell.overlay;
  while (!glfwWindowShouldClose(w) && !display_lost() && !protocol_failure() && !stop_signalled()) {
    // Events: what the window's callbacks latched since the last frame.
    const Clock::time_point frame_start = begin_frame(loop, std::exchange(events.new_scale, std::nullopt));
    const FrameInput input = take_frame_input(events.signals, frame_start);
    // Lookup, decide, push: the overlay window goes over the game before it is drawn.
    const std::optional<GameTarget> game =
        overlay_window ? look_up_game(loop.stats, shell.lookup, shell.own_window) : std::nullopt;
    const FrameDecision decision = decide_frame(app, input, game);
    const std::optional<PixelRect> placed =
        overlay_window && decision.wanted ? push(*overlay_window, *decision.wanted, input.now) : std::nullopt;
    // The overlay's window shows once a styling mapped it over the game; a
    // windowed one at creation. Only then may the browser open by itself.
    if (!overlay_window || overlay_window->sent.mapped) window_shown.store(true, std::memory_order_release);
    // Draw.
    ImGui_ImplOpenGL3_NewFrame();
    begin_input_frame(w, events);
    ImGui::NewFrame();
    const FrameActions actions = draw_frame(app, decision, placed);
    // Act: what the frame decided and the windows asked for.
    const bool quit = carry_out_frame(app, actions);  // true on a closing frame, which draws nothing
    ImGui::Render();
    // Paint: the window's shape follows what was drawn; the picture goes out
    // only when it changed. Windowed mode does not watch for a compositor: it may have one.
    const PaintTarget target{.width = events.framebuffer_width,
                             .height = events.framebuffer_height,
                             .repaint_needed = input.repaint_needed,
                             .composited = !overlay_window || overlay_window->screen.composited};
    const FramePicture picture = end_build(loop, target);
    if (overlay_window && decision.wanted) push_shape(*overlay_window, drawn_frame(target, picture), input.now);
    if (paint(loop, target, picture)) glfwSwapBuffers(w);
    if (quit) glfwSetWindowShouldClose(w, GLFW_TRUE);
    if (end_frame(loop)) continue;  // new characters in the font atlas: draw them at once
    // Wait for the next refresh, then for events until the interval is over.
    const std::chrono::nanoseconds wait = pace_frame(loop, shell.pacer, frame_start);
    if (wait.count() > 0) glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
    else glfwPollEvents();
  }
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
  // Before the first window, which would show the player's panels to whoever listens.
  if (const auto refused = server_zero_not_own(run, ConnectionNumber(glfwGetX11Display()))) {
    return std::unexpected(GuiFailure{*refused, false});
  }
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
  auto window = open_window(run.options, transparent);
  if (!window) return std::unexpected(window.error());
  GLFWwindow* w = window->get();
  auto overlay_window = overlay_side(w, run, transparent);
  if (!overlay_window) return std::unexpected(overlay_window.error());
  coalesce_pointer_motion(glfwGetX11Display(), glfwGetX11Window(w));
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);

  // Under gamescope the overlay window is on another server than the game.
  const std::uint32_t own = *overlay_window && !run.displays.gamescope ? (*overlay_window)->window : 0;
  ShellState shell{.window = w,
                   .pacer = pacer,
                   .overlay = std::move(*overlay_window),
                   .lookup = X11Link{.display = run.displays.game},
                   .own_window = own,
                   .loop = {.scale = content_scale(w)}};
  watch_window_input(w, shell.events);  // before the ImGui backend, which chains the callbacks
  const ImGuiSession imgui_session(shell.ui, shell.loop.scale, left_as_is);
  const ImGuiGlfw imgui_glfw(w);

  auto app = create_app(run, true, std::move(map_decoding));
  if (!app) return std::unexpected(app.error());
  // Cleared before the toolkit ends, which the wake calls into.
  const WakeInstalled wake(**app, {[](void*) { glfwPostEmptyEvent(); }, nullptr});
  run_frames(shell, **app, run.shared->window_shown);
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
