/*
 * Runs the steps of a window's frame that do not depend on the window system, and holds the set-up
 * and tear-down around them. An ImGuiSession has to exist before run_loop_frame, which builds the
 * ImGui frame, hands it to paint_frame and then extends the font atlas; wait_for_next_frame paces
 * the loop afterwards. The FrameLoop passed to both carries the baked scale, the paint state, the
 * last atlas rebuild and the statistics from one frame to the next.
 */
#include "app/frame_loop.hpp"

#include <algorithm>
#include <thread>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "map/map_textures.hpp"
#include "ui/atlas_rules.hpp"
#include "ui/font_fallback.hpp"
#include "ui/fonts.hpp"
#include "ui/ui_scale.hpp"

// The context comes first, since the calls after it work on the current ImGui context. With
// IniFilename null, ImGui reads and writes no settings file of its own.
ImGuiSession::ImGuiSession(UiState& ui, float scale, bool (*left_as_is)()) : left_as_is(left_as_is) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // the layout goes to the data directory (layout_keeper.hpp)
  attach_ui_state(ui);
  limit_font_atlas_to_renderer();
  bake_ui(scale);
  ImGui_ImplOpenGL3_Init("#version 330 core");
}

// The renderer goes before the context, because the backend keeps its data in that context.
ImGuiSession::~ImGuiSession() {
  if (left_as_is != nullptr && left_as_is()) return;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
}

// When init_app fails, the App is destroyed on return and its destructor releases the map
// textures, so the GL context must still be current then.
std::expected<std::unique_ptr<App>, GuiFailure> create_app(const GuiRun& run, bool x11,
                                                          MapDecoding map_decoding) {
  auto app = std::make_unique<App>();
  AppSetup setup{.auto_close = run.auto_close,
                 .shared = run.shared,
                 .commands = run.commands,
                 .overlay = run.options.overlay,
                 .load_textures = true,
                 .x11 = x11,
                 .map_decoding = std::move(map_decoding),
                 .game_display = run.displays.game,
                 .gamescope = run.displays.gamescope};
  if (auto created = init_app(*app, std::move(setup)); !created) {
    return std::unexpected(GuiFailure{created.error(), false});
  }
  return app;
}

// The check also keeps the division from a zero rate. The period is rounded down to whole
// nanoseconds: 60 Hz gives 16,666,666 and 144 Hz gives 6,944,444.
FramePacer frame_pacer(int refresh_rate) {
  if (refresh_rate <= 0) refresh_rate = 60;
  return {.refresh_period = std::chrono::nanoseconds(1'000'000'000 / refresh_rate)};
}

bool run_loop_frame(FrameLoop& loop, App& app, FramePort& port, const ShellFrame& frame) {
  const auto started = loop.stats.enabled ? Clock::now() : Clock::time_point{};
  // Done before NewFrame, because ImGui's font atlas must not change while a frame is being built.
  // An unchanged scale costs no new bake.
  if (frame.scale && *frame.scale != loop.scale) {
    rescale_ui(loop.scale, *frame.scale);
    upload_font_atlas();
    loop.scale = *frame.scale;
  }
  {
    const FrameStats::Span span{loop.stats, loop.stats.frame_ms};
    // ImGui::NewFrame comes last of the three, so that it works with the input begin_input has
    // supplied.
    ImGui_ImplOpenGL3_NewFrame();
    frame.begin_input();
    ImGui::NewFrame();
    take_window_signals(*frame.signals, port);
    run_frame(app, port);
    if (frame.after_frame) frame.after_frame();
    ImGui::Render();
    ++loop.stats.run;
  }
  const auto built = loop.stats.enabled ? Clock::now() : Clock::time_point{};
  {
    const FrameStats::Span span{loop.stats, loop.stats.render_ms};
    loop.stats.rendered += paint_frame(loop.paint, frame.paint, frame.before_swap);
  }
  // Characters new to the atlas (a name in another script) are baked now,
  // or, within a second of the last rebuild, on the first frame after it.
  bool rebuilt = false;
  // Comes after painting, as the draw data just painted refers to the atlas as it was. While no
  // rebuild is due, extend_atlas_if_needed is not called at all.
  if (atlas_rebuild_due(loop.last_atlas_rebuild, Clock::now()) &&
      extend_atlas_if_needed(*ImGui::GetIO().Fonts)) {
    loop.last_atlas_rebuild = Clock::now();
    upload_font_atlas();
    rebuilt = true;
  }
  if (loop.stats.enabled) {
    const auto painted = Clock::now();
    const auto first = loop.stats.first_frame.value_or(started);
    loop.stats.first_frame = first;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); };
    // build_ms includes a rescale at the start, and paint_ms includes an atlas rebuild, as painted
    // is read after it. The first frame counts from itself, so its at_s is 0.
    record_frame(loop.stats.times, frame_phase(started - first, rebuilt),
                 {.build_ms = ms(built - started),
                  .paint_ms = ms(painted - built),
                  .at_s = std::chrono::duration<float>(started - first).count()});
  }
  return rebuilt;
}

// At 60 Hz a short frame sleeps until about 17 ms after its start, which leaves wait_events about
// 233 of the 250 ms. After a frame of 300 ms the sleep returns at once and the remainder of -50 ms
// becomes 0; wait_events is still called, so events are taken after slow frames too.
void wait_for_next_frame(FrameLoop& loop, const FramePacer& pacer, Clock::time_point frame_start,
                         const std::function<void(std::chrono::nanoseconds)>& wait_events) {
  const FrameStats::Span span{loop.stats, loop.stats.wait_ms};
  std::this_thread::sleep_until(frame_start + pacer.refresh_period);
  const auto left = pacer.interval - (Clock::now() - frame_start);
  wait_events(std::max<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0)));
}
