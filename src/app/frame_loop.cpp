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

ImGuiSession::ImGuiSession(UiState& ui, float scale, bool (*left_as_is)()) : left_as_is(left_as_is) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // the layout goes to the data directory (layout_keeper.hpp)
  attach_ui_state(ui);
  limit_font_atlas_to_renderer();
  bake_ui(scale);
  ImGui_ImplOpenGL3_Init("#version 330 core");
}

ImGuiSession::~ImGuiSession() {
  if (left_as_is != nullptr && left_as_is()) return;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
}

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

FramePacer frame_pacer(int refresh_rate) {
  if (refresh_rate <= 0) refresh_rate = 60;
  return {.refresh_period = std::chrono::nanoseconds(1'000'000'000 / refresh_rate)};
}

Clock::time_point begin_frame(FrameLoop& loop, std::optional<float> scale) {
  const Clock::time_point start = Clock::now();
  loop.stats.enter(FrameStats::Part::frame);
  loop.stats.started = start;
  if (scale && *scale != loop.scale) {
    rescale_ui(loop.scale, *scale);
    upload_font_atlas();
    loop.scale = *scale;
  }
  return start;
}

FramePicture end_build(FrameLoop& loop, const PaintTarget& target) {
  ++loop.stats.run;
  if (loop.stats.enabled) loop.stats.built = Clock::now();
  loop.stats.enter(FrameStats::Part::render);
  return frame_picture(loop.paint, target);
}

bool paint(FrameLoop& loop, const PaintTarget& target, const FramePicture& picture) {
  const bool painted = paint_picture(loop.paint, target, picture);
  loop.stats.rendered += painted;
  return painted;
}

bool end_frame(FrameLoop& loop) {
  loop.stats.enter(FrameStats::Part::none);
  // Characters new to the atlas (a name in another script) are baked now,
  // or, within a second of the last rebuild, on the first frame after it.
  bool rebuilt = false;
  if (atlas_rebuild_due(loop.last_atlas_rebuild, Clock::now()) &&
      extend_atlas_if_needed(*ImGui::GetIO().Fonts)) {
    loop.last_atlas_rebuild = Clock::now();
    upload_font_atlas();
    rebuilt = true;
  }
  FrameStats& stats = loop.stats;
  if (stats.enabled) {
    const auto painted = Clock::now();
    const auto first = stats.first_frame.value_or(stats.started);
    stats.first_frame = first;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); };
    record_frame(stats.times, frame_phase(stats.started - first, rebuilt),
                 {.build_ms = ms(stats.built - stats.started),
                  .paint_ms = ms(painted - stats.built),
                  .at_s = std::chrono::duration<float>(stats.started - first).count()});
  }
  return rebuilt;
}

std::chrono::nanoseconds pace_frame(FrameLoop& loop, const FramePacer& pacer, Clock::time_point frame_start) {
  loop.stats.enter(FrameStats::Part::wait);  // until the next frame begins
  std::this_thread::sleep_until(frame_start + pacer.refresh_period);
  const auto left = pacer.interval - (Clock::now() - frame_start);
  return std::max<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0));
}
