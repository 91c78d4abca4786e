/*
 * Turns ImGui's ini text into window placements and back, and works out where those windows may
 * lie. Both readers split the text into lines and hand them to one strict section parser, which
 * gives back either the whole list or nothing; the layout file must also open with its mode's
 * signature. The writer emits the form that parser accepts. The geometry functions are separate
 * from the text: they decide when the display size can be relied on, which rectangle the windows
 * belong in, and how far a stray window must move. Nothing is kept between calls.
 */
#include "app/window_layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/decimal.hpp"
#include "platform_linux/game_picture.hpp"

namespace {

// ImGui keeps positions and sizes as 16-bit integers.
constexpr std::int64_t coordinate_limit = 32767;

// A whole number with an optional minus sign within ±32767.
std::optional<int> parse_coordinate(std::string_view text) {
  // The sign is taken off first and the limit checked on the bare digits, before the cast to int:
  // "-120" gives 120, then -120, while "-40000" is refused.
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const auto value = parse_decimal(text);
  if (!value || *value > static_cast<std::uint64_t>(coordinate_limit)) return std::nullopt;
  return negative ? -static_cast<int>(*value) : static_cast<int>(*value);
}

// "x,y" as two whole numbers.
std::optional<Vec2f> parse_pair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = parse_coordinate(text.substr(0, comma));
  const auto y = parse_coordinate(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return Vec2f{static_cast<float>(*x), static_cast<float>(*y)};
}

// The lines of a text, without their line breaks (a "\r" before one included).
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. A final line break adds no
  // empty line: "a\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A window section in reading: its fields as they arrive.
struct OpenWindow {
  // Zero and unfolded are valid values, so the flags, not the placement, tell whether a field has
  // arrived.
  WindowPlacement placement;
  bool has_pos = false;
  bool has_size = false;
  bool has_collapsed = false;
};

// Reads ImGui's ini lines. Comments and blank lines count for nothing;
// sections other than windows are skipped whole; a window section needs each
// of its three fields once; a title given twice, or any other line, makes the
// text unreadable.
std::optional<std::vector<WindowPlacement>> read_sections(const std::vector<std::string_view>& lines) {
  std::vector<WindowPlacement> placements;
  std::optional<OpenWindow> open;
  bool skipping = false;  // inside a section of another kind
  // Finishes the section being read, and succeeds when there is none. The reset matters: without
  // it, a window followed by a section of another kind would be closed a second time at the next
  // header.
  const auto close = [&]() {
    if (!open) return true;
    const bool complete = open->has_pos && open->has_size && open->has_collapsed;
    const bool repeated = std::ranges::any_of(
        placements, [&](const WindowPlacement& p) { return p.title == open->placement.title; });
    if (!complete || repeated) return false;
    placements.push_back(std::move(open->placement));
    open.reset();
    return true;
  };
  for (const std::string_view line : lines) {
    if (line.empty() || line.starts_with(';')) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      if (!close()) return std::nullopt;
      constexpr std::string_view window_kind = "[Window][";
      skipping = !line.starts_with(window_kind);
      if (skipping) {
        if (line.find("][") == std::string_view::npos) return std::nullopt;  // not "[Kind][name]"
        continue;
      }
      // For "[Window][Map]" this is 13 - 9 - 1 = 3 characters, "Map". A line that starts with the
      // 9-character prefix and also ends in ']' has at least 10, so the length can't wrap below
      // zero.
      const std::string_view title = line.substr(window_kind.size(), line.size() - window_kind.size() - 1);
      if (title.empty()) return std::nullopt;
      open = OpenWindow{};
      open->placement.title = std::string(title);
      continue;
    }
    if (skipping) continue;
    if (!open) return std::nullopt;  // a field outside any section
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // The fields may come in any order. A second "Pos" fails this test, falls through to the last
    // branch and makes the text unreadable.
    if (key == "Pos" && !open->has_pos) {
      const auto pos = parse_pair(value);
      if (!pos) return std::nullopt;
      open->placement.pos = *pos;
      open->has_pos = true;
    } else if (key == "Size" && !open->has_size) {
      const auto size = parse_pair(value);
      // A position may be negative, for a window partly off the left or top edge; a size may not.
      if (!size || size->x < 0 || size->y < 0) return std::nullopt;
      open->placement.size = *size;
      open->has_size = true;
    } else if (key == "Collapsed" && !open->has_collapsed && (value == "0" || value == "1")) {
      open->placement.collapsed = value == "1";
      open->has_collapsed = true;
    } else {
      return std::nullopt;
    }
  }
  // No header follows the last section, so it is checked and stored here.
  if (!close()) return std::nullopt;
  return placements;
}

}  // namespace

std::string_view layout_file_name(bool overlay) {
  return overlay ? "overlay-layout.ini" : "overlay-layout-windowed.ini";
}

// The leading ';' makes this line a comment to the section parser, so it can stay in the text that
// is parsed.
std::string_view layout_signature(bool overlay) {
  return overlay ? "; The Tarnwick Overlay window layout: overlay mode"
                 : "; The Tarnwick Overlay window layout: windowed mode";
}

std::optional<std::vector<WindowPlacement>> read_layout_file(std::string_view text, bool overlay) {
  const std::vector<std::string_view> lines = lines_of(text);
  // A file holding only the signature is valid and gives an empty list, which differs from
  // nothing.
  if (lines.empty() || lines.front() != layout_signature(overlay)) return std::nullopt;
  return read_sections(lines);
}

std::optional<std::vector<WindowPlacement>> read_imgui_windows(std::string_view ini) {
  return read_sections(lines_of(ini));
}

std::string write_layout_file(const std::vector<WindowPlacement>& placements, bool overlay) {
  std::string text = fmt::format("{}\n", layout_signature(overlay));
  // Clamped while still a float, because casting a float beyond int's range is undefined. 12.5
  // becomes 13 and 40000 becomes 32767, which the reader still accepts.
  const auto whole = [](float v) {
    return static_cast<int>(std::clamp(std::round(v), -static_cast<float>(coordinate_limit), static_cast<float>(coordinate_limit)));
  };
  for (const WindowPlacement& p : placements) {
    // Negative sizes are written as 0, since a single one would make the reader refuse the whole
    // file.
    text += fmt::format("\n[Window][{}]\nPos={},{}\nSize={},{}\nCollapsed={}\n", p.title, whole(p.pos.x),
                        whole(p.pos.y), std::max(whole(p.size.x), 0), std::max(whole(p.size.y), 0),
                        p.collapsed ? 1 : 0);
  }
  return text;
}

std::vector<WindowPlacement> framed_windows_only(const std::vector<WindowPlacement>& placements) {
  std::vector<WindowPlacement> framed;
  // Walking the titles rather than the placements fixes the order of the result; a title without a
  // placement is left out.
  for (const std::string_view title : framed_window_titles) {
    const auto found = std::ranges::find(placements, title, &WindowPlacement::title);
    if (found != placements.end()) framed.push_back(*found);
  }
  return framed;
}

Vec2f reachable_position(Vec2f pos, Vec2f size, Vec2f area_min, Vec2f area_max, float title_height,
                         float grip) {
  // With an area 0 to 800 wide, a 300 wide window and a grip of 50, x = 740 stays (790 <= 800),
  // but x = 760 does not and becomes 500. The window's bottom edge isn't tested, so its body may
  // hang below the area; once either test fails, though, both axes are fitted.
  const float held = std::min(grip, size.x);
  const bool top_inside = pos.y >= area_min.y && pos.y + title_height <= area_max.y;
  const bool width_inside = pos.x + held <= area_max.x && pos.x + size.x - held >= area_min.x;
  if (top_inside && width_inside) return pos;
  // Wholly inside where it fits; a window larger than the area keeps its
  // top-left corner (the title bar and the collapse button) in it.
  const auto fit = [](float v, float extent, float lo, float hi) {
    // The lower bound is applied last so that it wins: an extent of 1000 in 0 to 800 gives min(v,
    // -200), then 0.
    return std::max(std::min(v, hi - extent), lo);
  };
  return {fit(pos.x, size.x, area_min.x, area_max.x),
          fit(pos.y, std::max(size.y, title_height), area_min.y, area_max.y)};
}

bool layout_area_settled(bool overlay, const std::optional<PixelRect>& placed, Vec2f display_size) {
  if (display_size.x <= 0.0f || display_size.y <= 0.0f) return false;
  if (!overlay) return true;
  // Exact comparison works because whole numbers of window size convert to float without rounding.
  return placed && static_cast<float>(placed->width) == display_size.x &&
         static_cast<float>(placed->height) == display_size.y;
}

std::optional<LayoutArea> layout_area(bool overlay, bool gamescope, const std::optional<PixelRect>& placed,
                                      const std::optional<PixelRect>& game, Vec2f display_size) {
  if (!layout_area_settled(overlay, placed, display_size)) return std::nullopt;
  // Overlay mode gets past the check above only with a placed rectangle, so a missing one here
  // means windowed mode.
  if (!gamescope || !placed) return LayoutArea{{0.0f, 0.0f}, display_size};
  const PixelRect picture = game_picture(placed->width, placed->height, game ? game->width : 0,
                                         game ? game->height : 0);
  // The picture comes as a corner and a size, the area as two corners: x = 240 with width 1440
  // ends at 1680.
  return LayoutArea{{static_cast<float>(picture.x), static_cast<float>(picture.y)},
                    {static_cast<float>(picture.x + picture.width), static_cast<float>(picture.y + picture.height)}};
}
