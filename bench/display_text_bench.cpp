// The display form of names that read right to left, as the map asks for it:
// every label is measured and painted each frame, so a party of 100 (the
// most a feed brings) costs 200 calls a frame. Latin names pass through.
// And the whole "Map" window's content with that party, in a headless ImGui
// frame with the overlay's fonts, right-to-left names against Latin ones.
// Shaping anew each frame took 0.3 ms of CPU for such a party, two thirds of
// the map's frame, so the text helpers keep the forms from frame to frame.
// Goal: the map frame with right-to-left names within a few tens of
// microseconds of the Latin one, and both well inside the frame's 2 ms.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "map/map_panel.hpp"
#include "ui/display_text.hpp"
#include "ui/font_fallback.hpp"
#include "ui/ui_state.hpp"

namespace {

std::vector<std::string> party(bool right_to_left) {
  const char* rtl[] = {"صقر الصحراء", "ليلى", "אורי בן-דוד", "پدر 42", "Rex علي 7", "ہے (ٹیپو)", "שלום Ada"};
  const char* latin[] = {"Velmora", "Brackenfang", "Orrin Vale", "Ørnulf Ødegård", "Kestrel", "Mossback", "Ashwing"};
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.emplace_back(right_to_left ? rtl[i % 7] : latin[i % 7]);
  return names;
}

void run(benchmark::State& state, bool right_to_left) {
  const std::vector<std::string> names = party(right_to_left);
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {  // measured, then painted
      for (const std::string& name : names) benchmark::DoNotOptimize(display_text(name));
    }
  }
}

void party_of_100_right_to_left(benchmark::State& state) { run(state, true); }
void party_of_100_latin(benchmark::State& state) { run(state, false); }

// One frame of the map window with a party of 100 around the player.
void map_frame_with(benchmark::State& state, bool right_to_left) {
  UiState ui;
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  attach_ui_state(ui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 720);
  io.DeltaTime = 1.0f / 60.0f;
  load_fonts(*io.Fonts, 1.0f);
  const auto bake = [&io] {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  };
  bake();
  Feed feed;
  feed.me = Dino{.name = right_to_left ? "پدرام" : "Quorvel", .x = 0.0f, .y = 0.0f};
  const std::vector<std::string> names = party(right_to_left);
  for (std::size_t i = 0; i < names.size(); ++i) {
    feed.party.push_back(Dino{.name = names[i], .cls = "Tyrannosaurus",
                              .x = float(i % 10) * 4000.0f, .y = float(i / 10) * 4000.0f});
  }
  MapWindow map;
  const MapTextures textures;
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(360, 360));
    ImGui::Begin("Map");
    map_panel(map, false, textures, &feed);
    ImGui::End();
    ImGui::Render();
  };
  frame();  // the names' characters join the atlas, as between the first frames
  if (extend_atlas_if_needed(*io.Fonts)) bake();
  for (auto _ : state) frame();
  ImGui::DestroyContext(context);
}

void map_frame_party_of_100_right_to_left(benchmark::State& state) { map_frame_with(state, true); }
void map_frame_party_of_100_latin(benchmark::State& state) { map_frame_with(state, false); }

}  // namespace

BENCHMARK(party_of_100_right_to_left)->Unit(benchmark::kMicrosecond);
BENCHMARK(party_of_100_latin)->Unit(benchmark::kMicrosecond);
BENCHMARK(map_frame_party_of_100_right_to_left)->Unit(benchmark::kMicrosecond);
BENCHMARK(map_frame_party_of_100_latin)->Unit(benchmark::kMicrosecond);
