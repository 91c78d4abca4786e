#include "ui/text_style.hpp"

#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "base/utf8.hpp"
#include "ui/display_text.hpp"
#include "ui/font_fallback.hpp"
#include "ui/palette.hpp"
#include "ui/theme.hpp"
#include "ui/ui_state.hpp"

namespace {

// The characters to draw for a text: the text itself, or its right-to-left
// display form (display_text.hpp), kept for this frame and the next in the
// context's cache; the view holds until the next call. Only the drawing
// sees this form; callers keep theirs.
std::string_view drawn_form(std::string_view text) {
  if (!reads_right_to_left(text)) return text;
  DisplayTextCache& cache = ui_state().display_forms;
  if (cache.frame != ImGui::GetFrameCount()) {
    // What the last frame did not draw again is dropped.
    cache.frame = ImGui::GetFrameCount();
    cache.previous = std::exchange(cache.current, {});
  }
  if (const auto it = cache.current.find(text); it != cache.current.end()) return it->second;
  if (const auto it = cache.previous.find(text); it != cache.previous.end()) {
    return cache.current.insert(cache.previous.extract(it)).position->second;
  }
  return cache.current.emplace(std::string(text), display_text(text)).first->second;
}

// A wrapping label that reads right to left: ImGui would wrap its visual
// form, whose first line is the text's end. So the text as written is broken
// into lines that fit `width` in the current font (at spaces; a word wider
// than that stands alone, and ImGui breaks it), and each line is put in
// visual order on its own.
std::string wrapped_display_text(std::string_view text, float width) {
  const auto fits = [width](std::string_view line) {
    const std::string shown = display_text(line);
    return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x <= width;
  };
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    std::size_t line_start = 0;
    std::size_t line_end = paragraph.find(' ');
    while (line_end != std::string_view::npos) {
      const std::size_t next = paragraph.find(' ', line_end + 1);
      const std::size_t candidate = next == std::string_view::npos ? paragraph.size() : next;
      if (fits(paragraph.substr(line_start, candidate - line_start))) {
        line_end = next;
        continue;
      }
      out += display_text(paragraph.substr(line_start, line_end - line_start));
      out += '\n';
      line_start = line_end + 1;
      line_end = paragraph.find(' ', line_start);
    }
    out += display_text(paragraph.substr(line_start));
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

FontFamily style_family(const TextStyle& style) {
  if (style.monospace) return FontFamily::mono;
  if (style.italics) return FontFamily::oblique;
  return FontFamily::sans;
}

float style_points(const TextStyle& style) {
  if (style.size) return *style.size;
  if (style.heading) return heading_points;
  if (style.small) return small_points;
  if (style.monospace) return monospace_points;
  return body_points;
}

Rgba style_colour(const TextStyle& style) {
  if (style.colour) return *style.colour;
  if (style.strong) return palette::strong_text;
  if (style.weak) return palette::weak_text;
  return to_rgba(ImGui::GetStyle().Colors[ImGuiCol_Text]);
}

std::vector<std::string> DrawRecorder::strings() const {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const DrawnText& t : texts) out.push_back(t.text);
  return out;
}

const DrawnText* DrawRecorder::find(std::string_view text) const {
  for (const DrawnText& t : texts)
    if (t.text == text) return &t;
  return nullptr;
}

RecordDrawing::RecordDrawing(DrawRecorder& recorder) : state(ui_state()), previous(state.recorder) {
  state.recorder = &recorder;
}
RecordDrawing::~RecordDrawing() { state.recorder = previous; }

bool recording() { return ui_state().recorder != nullptr; }

void record_text(DrawnText drawn) {
  if (DrawRecorder* recorder = ui_state().recorder) recorder->texts.push_back(std::move(drawn));
}

void record_item(std::string_view text, DrawnKind kind) {
  if (ui_state().recorder == nullptr) return;
  record_text({.text = std::string(text), .style = {}, .colour = style_colour({}), .kind = kind,
               .min = ImGui::GetItemRectMin(), .max = ImGui::GetItemRectMax()});
}

StyleFont::StyleFont(const TextStyle& style)
    : choice(find_font(style_family(style), style_points(style))), saved_scale(choice.font->Scale) {
  // Sizes between the baked ones scale the nearest baked font.
  choice.font->Scale = choice.pixels / choice.font->FontSize;
  ImGui::PushFont(choice.font);
}

StyleFont::~StyleFont() {
  // Restore first: popping may re-select this same font as the outer one.
  choice.font->Scale = saved_scale;
  ImGui::PopFont();
}

float line_height(const TextStyle& style) {
  return find_font(style_family(style), style_points(style)).pixels;
}

float button_height(const TextStyle& style) {
  return line_height(style) + 2.0f * ImGui::GetStyle().FramePadding.y;
}

ImVec2 text_size(std::string_view logical, const TextStyle& style) {
  const std::string_view text = drawn_form(logical);
  note_glyphs(text, style_family(style), style_points(style));
  const FontChoice choice = find_font(style_family(style), style_points(style));
  return choice.font->CalcTextSizeA(choice.pixels, FLT_MAX, 0.0f, text.data(),
                                    text.data() + text.size());
}

void paint_text(ImDrawList* draw, ImVec2 pos, std::string_view logical, const TextStyle& style) {
  const std::string_view text = drawn_form(logical);
  note_glyphs(text, style_family(style), style_points(style));
  const FontChoice choice = find_font(style_family(style), style_points(style));
  const Rgba colour = style_colour(style);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (style.halo) {
    // The text repeated one point off in the eight directions: a ring about
    // one point wide that follows every stroke, where a backing box would
    // hide more of the picture.
    const float step = pt(1.0f);
    const ImU32 halo = to_u32(*style.halo);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        draw->AddText(choice.font, choice.pixels, ImVec2(pos.x + dx * step, pos.y + dy * step), halo,
                      begin, end);
      }
    }
  }
  draw->AddText(choice.font, choice.pixels, pos, to_u32(colour), begin, end);
  if (!recording()) return;
  const ImVec2 size = choice.font->CalcTextSizeA(choice.pixels, FLT_MAX, 0.0f, begin, end);
  record_text({.text = std::string(text), .style = style, .colour = colour,
               .kind = DrawnKind::overlay_text, .min = pos,
               .max = ImVec2(pos.x + size.x, pos.y + size.y)});
}

void label(std::string_view logical, const TextStyle& style) {
  const Rgba colour = style_colour(style);
  std::string shaped;
  std::string_view text = logical;
  {
    StyleFont font(style);
    Row* row = current_row();
    if (reads_right_to_left(logical)) {
      if (row) {
        text = drawn_form(logical);
      } else {
        shaped = wrapped_display_text(logical, ImGui::GetContentRegionAvail().x);
        text = shaped;
      }
    }
    note_glyphs(text, style_family(style), style_points(style));
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
    if (row) {
      row->place(ImVec2(0.0f, ImGui::GetFontSize()));
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
    } else {
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
    }
    ImGui::PopStyleColor();
  }
  if (recording()) {
    record_text({.text = std::string(text), .style = style, .colour = colour,
                 .kind = DrawnKind::label, .min = ImGui::GetItemRectMin(),
                 .max = ImGui::GetItemRectMax()});
  }
}

bool button(std::string_view logical, const TextStyle& style, std::optional<Rgba> fill) {
  const std::string_view text = drawn_form(logical);
  note_glyphs(text, style_family(style), style_points(style));
  const Rgba colour = style_colour(style);
  bool clicked = false;
  {
    StyleFont font(style);
    if (Row* row = current_row()) row->place(ImVec2(0.0f, ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y));
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
    if (fill) {
      ImGui::PushStyleColor(ImGuiCol_Button, to_vec4(*fill));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_vec4(*fill));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_vec4(*fill));
    }
    const std::string id(text);
    clicked = ImGui::Button(id.c_str());
    outline_last_item_by_state();
    ImGui::PopStyleColor(fill ? 4 : 1);
  }
  if (recording()) {
    record_text({.text = std::string(text), .style = style, .colour = colour,
                 .kind = DrawnKind::button, .fill = fill, .min = ImGui::GetItemRectMin(),
                 .max = ImGui::GetItemRectMax()});
  }
  return clicked;
}

bool forced_collapsing_header(const char* text, bool open) {
  ImGui::SetNextItemOpen(open, ImGuiCond_Always);
  const bool shown = ImGui::CollapsingHeader(text);
  if (recording()) {
    record_text({.text = text, .style = {}, .colour = style_colour({}), .kind = DrawnKind::header,
                 .min = ImGui::GetItemRectMin(), .max = ImGui::GetItemRectMax()});
  }
  return shown;
}

void fill_rect(ImVec2 min, ImVec2 max, Rgba colour, float rounding) {
  ImGui::GetWindowDrawList()->AddRectFilled(min, max, to_u32(colour), rounding);
  if (DrawRecorder* recorder = ui_state().recorder) recorder->rects.push_back({min, max, colour, rounding});
}

void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(points)); }

Row::Row(float row_height, std::optional<float> width)
    : start(ImGui::GetCursorScreenPos()), height(row_height), min_width(width),
      window(ImGui::GetCurrentWindow()), outer(ui_state().innermost_row) {
  ui_state().innermost_row = this;
}

Row::Row(Wrapping)
    : start(ImGui::GetCursorScreenPos()), window(ImGui::GetCurrentWindow()),
      outer(ui_state().innermost_row) {
  ui_state().innermost_row = this;
}

void Row::place(ImVec2 item_size) {
  if (!first) ImGui::SameLine();
  const bool later = !first;
  first = false;
  if (!height) {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (later && ImGui::GetCursorScreenPos().x + item_size.x > right) ImGui::NewLine();
    return;
  }
  // Centre vertically ourselves; ImGui would align text baselines instead.
  // The row's own height decides where the next line starts (see ~Row), so a
  // lowered item must not stretch the line below the row.
  ImGuiWindow* current = ImGui::GetCurrentWindow();
  current->DC.CurrLineTextBaseOffset = 0.0f;
  current->DC.CurrLineSize.y = 0.0f;
  const float x = ImGui::GetCursorScreenPos().x;
  ImGui::SetCursorScreenPos(ImVec2(x, start.y + (*height - item_size.y) * 0.5f));
}

Row::~Row() {
  ui_state().innermost_row = outer;
  if (!height) return;
  // The next item starts below the whole row; the row's extent (not the
  // spacing after it) counts for windows that fit their content.
  const float right = min_width ? start.x + *min_width : start.x;
  window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, ImVec2(right, start.y + *height));
  window->DC.CursorPos = ImVec2(start.x, start.y + *height + ImGui::GetStyle().ItemSpacing.y);
}

// A popup opened inside a row is a window of its own: its items are not the row's.
Row* current_row() {
  Row* row = ui_state().innermost_row;
  return row != nullptr && row->window == ImGui::GetCurrentWindow() ? row : nullptr;
}

std::string cut_to_width(std::string_view text, float width, const TextStyle& style) {
  if (text_size(text, style).x <= width) return std::string(text);
  // The longest start of the text, cut on a character boundary, that fits
  // with the ellipsis after it; widths grow with the length, so a halving search.
  std::vector<std::size_t> ends{0};
  for (std::size_t at = 0; at < text.size();) {
    at += decode_utf8_at(text, at).length;
    ends.push_back(at);
  }
  const auto with_ellipsis = [&](std::size_t end) { return std::string(text.substr(0, end)) + "\u2026"; };
  std::size_t fits = 0;  // index into ends: the empty start always counts
  std::size_t too_long = ends.size() - 1;
  while (too_long - fits > 1) {
    const std::size_t mid = fits + (too_long - fits) / 2;
    if (text_size(with_ellipsis(ends[mid]), style).x <= width) fits = mid;
    else too_long = mid;
  }
  return with_ellipsis(ends[fits]);
}

float button_width(const char* text) {
  return ImGui::CalcTextSize(text, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

void item_tooltip(const char* text) {
  if (!ImGui::IsItemHovered()) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 item_min = ImGui::GetItemRectMin();
  const ImVec2 item_max = ImGui::GetItemRectMax();
  const ImVec2 text_extent = ImGui::CalcTextSize(text);
  const ImVec2 size(text_extent.x + style.WindowPadding.x * 2.0f,
                    text_extent.y + style.WindowPadding.y * 2.0f);
  const ImGuiViewport* screen = ImGui::GetMainViewport();
  const float gap = pt(4.0f);
  ImVec2 pos(item_min.x, item_max.y + gap);
  if (pos.y + size.y > screen->Pos.y + screen->Size.y) pos.y = item_min.y - gap - size.y;
  pos.x = std::max(screen->Pos.x, std::min(pos.x, screen->Pos.x + screen->Size.x - size.x));
  ImGui::SetNextWindowPos(pos);
  ImGui::SetTooltip("%s", text);
}
