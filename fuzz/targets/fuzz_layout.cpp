// The windows' layout file. Whatever reads as a layout holds unique, non-empty
// titles with positions and sizes within ImGui's 16-bit range; it writes out
// and reads back the same, and the written text is this mode's file only.
// ImGui's own text (read without the signature) obeys the same. And every
// placement, brought within reach of an area, has its title bar's top inside.
#include <algorithm>
#include <set>

#include "app/window_layout.hpp"
#include "fuzz_check.hpp"

namespace {

void check_placements(const std::vector<WindowPlacement>& placements) {
  std::set<std::string> titles;
  for (const WindowPlacement& p : placements) {
    FUZZ_CHECK(!p.title.empty());
    FUZZ_CHECK(titles.insert(p.title).second);
    for (const float v : {p.pos.x, p.pos.y}) FUZZ_CHECK(v >= -32767.0f && v <= 32767.0f);
    for (const float v : {p.size.x, p.size.y}) FUZZ_CHECK(v >= 0.0f && v <= 32767.0f);
    const Vec2f area_min{0, 0};
    const Vec2f area_max{800, 600};
    const Vec2f at = reachable_position(p.pos, p.size, area_min, area_max, 20.0f, 48.0f);
    FUZZ_CHECK(at.y >= area_min.y && at.y + 20.0f <= area_max.y);
    const float held = std::min(48.0f, p.size.x);
    FUZZ_CHECK(at.x + held <= area_max.x && at.x + p.size.x - held >= area_min.x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  for (const bool overlay : {true, false}) {
    const auto placements = read_layout_file(text, overlay);
    if (!placements) continue;
    FUZZ_CHECK(text.starts_with(layout_signature(overlay)));
    check_placements(*placements);
    const std::string written = write_layout_file(*placements, overlay);
    FUZZ_CHECK(read_layout_file(written, overlay) == placements);
    FUZZ_CHECK(!read_layout_file(written, !overlay).has_value());
  }
  if (const auto windows = read_imgui_windows(text)) {
    check_placements(*windows);
    FUZZ_CHECK(read_layout_file(write_layout_file(*windows, true), true) == windows);
  }
  return 0;
}
