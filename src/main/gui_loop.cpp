#include "main/gui_loop.hpp"

#include <chrono>
#include <memory>
#include <string>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "main/app.hpp"
#include "main/display_loss.hpp"
#include "main/font_fallback.hpp"
#include "main/draw_data_hash.hpp"
#include "main/fonts.hpp"
#include "main/theme.hpp"
#include "map/map_textures.hpp"
#include "platform_linux/passthrough.hpp"
#include "platform_linux/unmanaged_window.hpp"
#include "platform_linux/window_styling.hpp"

WindowOptions window_options(const std::string& title, bool overlay) {
  if (overlay) return {.title = title, .width = 1280, .height = 720, .overlay = true};
  return {.title = title, .width = 960, .height = 680, .overlay = false};
}

namespace {

std::string last_glfw_error = "unknown GLFW failure";

void remember_glfw_error(int, const char* description) {
  last_glfw_error = description ? description : "unknown GLFW failure";
}

// F1 presses since the last frame. Installed before the ImGui backend, which
// chains it, so a press and release inside one frame is not missed.
struct KeyLatch {
  bool f1 = false;
  bool shift = false;
};
KeyLatch key_latch;

void latch_keys(GLFWwindow*, int key, int, int action, int mods) {
  if (key == GLFW_KEY_F1 && action == GLFW_PRESS) {
    key_latch.f1 = true;
    key_latch.shift = (mods & GLFW_MOD_SHIFT) != 0;
  }
}

void set_window_hints(const WindowOptions& options) {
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
  if (options.overlay) {
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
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
    set_wake_hook(nullptr);  // returns once no poller or hotkey thread is inside it
    if (!display_lost()) glfwTerminate();
  }
};

struct WindowDeleter {
  void operator()(GLFWwindow* window) const {
    if (!display_lost()) glfwDestroyWindow(window);
  }
};

struct ImGuiSession {
  ImGuiSession(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // never write imgui.ini into the working directory
    apply_theme();
    // Text keeps its size in points on HiDPI screens: fonts are baked and
    // spacing scaled by the window's content scale.
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    const float scale = scale_x > 0.0f ? scale_x : 1.0f;
    load_fonts(*ImGui::GetIO().Fonts, scale);
    if (scale != 1.0f) ImGui::GetStyle().ScaleAllSizes(scale);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
  }
  ~ImGuiSession() {
    if (display_lost()) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;
};

// A reparenting window manager (openbox) drops an input shape set before it
// managed the window, and the input hint false that kept the first map from
// taking the focus would keep interact mode from ever getting it. Once the
// first styling has mapped the window and it is viewable, both are put right
// once; the frame's own pass-through command still goes out only on change.
struct AfterFirstMap {
  bool styled = false;  // apply_overlay_styles succeeded at least once
  bool done = false;
  bool passthrough = true;  // the value last sent
};

void finish_first_map(AfterFirstMap& state, std::optional<std::uint32_t> window) {
  if (state.done || !state.styled || !window || !window_viewable(*window)) return;
  set_mouse_passthrough(*window, state.passthrough);
  set_input_hint(*window, true);
  state.done = true;
}

// Set when the window system asks for a repaint (exposed, resized).
bool repaint_needed = true;

void note_refresh(GLFWwindow*) { repaint_needed = true; }

// Renders and swaps only when the frame's draw data differs from the last
// one shown: most idle frames produce the same picture, and painting it again
// costs far more than the frame itself on software-rendered displays.
void render(GLFWwindow* window, std::uint64_t& last_picture) {
  ImGui::Render();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  const std::uint64_t picture = draw_data_hash(*ImGui::GetDrawData(), width, height);
  if (picture == last_picture && !repaint_needed) return;
  last_picture = picture;
  repaint_needed = false;
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // fully transparent in both modes
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

}  // namespace

std::expected<void, GuiFailure> run_gui(const GuiRun& run) {
  start_map_decoding();  // overlaps the display connection, window and context set-up
  glfwSetErrorCallback(remember_glfw_error);
  if (!glfwInit()) return std::unexpected(GuiFailure{last_glfw_error});
  GlfwSession glfw_session;
  watch_display_loss(glfwGetX11Display());

  set_window_hints(run.options);
  // Overlay mode: unmanaged from creation, so no window manager frames it,
  // moves it, gives it the focus when it is mapped or stacks a fullscreen game
  // above it; it is then in no taskbar or pager either.
  set_create_unmanaged(run.options.overlay);
  std::unique_ptr<GLFWwindow, WindowDeleter> window(glfwCreateWindow(
      run.options.width, run.options.height, run.options.title.c_str(), nullptr, nullptr));
  set_create_unmanaged(false);
  if (!window) return std::unexpected(GuiFailure{last_glfw_error});
  GLFWwindow* w = window.get();
  const auto x11_window = [w]() -> std::optional<std::uint32_t> {
    const Window id = glfwGetX11Window(w);
    if (id == 0) return std::nullopt;
    return static_cast<std::uint32_t>(id);
  };
  if (run.options.overlay) {
    if (auto id = x11_window()) {
      set_input_hint(*id, false);  // for a window manager that manages it all the same
      set_mouse_passthrough(*id, true);
    }
  }
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);

  glfwSetKeyCallback(w, latch_keys);
  ImGuiSession imgui_session(w);
  set_wake_hook(glfwPostEmptyEvent);

  auto app = std::make_unique<App>();
  const AppSetup setup{.auto_close = run.auto_close,
                       .shared = run.shared,
                       .overlay = run.options.overlay,
                       .load_textures = true,
                       .wake = request_wake};  // through the hook, which ends before the toolkit
  if (auto created = init_app(*app, setup); !created) {
    return std::unexpected(GuiFailure{created.error(), false});
  }

  AfterFirstMap after_map;
  FramePort port{
      .close = [w] { glfwSetWindowShouldClose(w, GLFW_TRUE); },
      .set_passthrough = [x11_window, &after_map](bool on) {
        after_map.passthrough = on;
        if (auto id = x11_window()) set_mouse_passthrough(*id, on);
      },
      .native_x11_window = x11_window,
      .game_target = [](std::uint32_t own) { return game_target(own); },
      .apply_styles = [&after_map](std::uint32_t own, bool changed, const WindowRect& r) {
        const bool applied = apply_overlay_styles(own, changed, r.x, r.y, r.width, r.height);
        after_map.styled |= applied;
        return applied;
      },
  };

  // A frame at least every 250 ms, sooner on input, a hotkey or new data;
  // never a busy loop (vsync does not throttle under every X server).
  constexpr auto frame_interval = std::chrono::milliseconds(250);
  glfwSetWindowRefreshCallback(w, note_refresh);
  std::uint64_t last_picture = 0;
  while (!glfwWindowShouldClose(w) && !display_lost()) {
    const auto frame_start = Clock::now();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    port.window_f1 = key_latch.f1;
    port.shift_held = key_latch.shift;
    key_latch = {};
    run_frame(*app, port);
    if (run.options.overlay) finish_first_map(after_map, x11_window());
    render(w, last_picture);
    // Characters new to the atlas (a name in another script) are baked now;
    // the next frame follows at once and draws them.
    if (extend_atlas_if_needed(*ImGui::GetIO().Fonts)) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      continue;
    }

    const auto remaining = frame_interval - (Clock::now() - frame_start);
    const double wait = std::chrono::duration<double>(remaining).count();
    if (wait > 0) glfwWaitEventsTimeout(wait);
    else glfwPollEvents();
  }
  if (auto lost = display_lost()) {
    static std::unique_ptr<App> left_behind;  // its textures live on the dead connection
    left_behind = std::move(app);
    return std::unexpected(GuiFailure{*lost});
  }
  app.reset();  // textures go while the GL context still exists
  return {};
}
