#include "ui/text_style.hpp"

#include <algorithm>
#include <cfloat>

#include <imgui_internal.h>

#include "ui/font_fallback.hpp"
#include "ui/colors.hpp"

namespace {
DrawRecorder* active_recorder = nullptr;
Row* innermost_row = nullptr;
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
  if (style.strong) return colors::strong_text;
  if (style.weak) return colors::weak_text;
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

RecordDrawing::RecordDrawing(DrawRecorder& recorder) : previous(active_recorder) {
  active_recorder = &recorder;
}
RecordDrawing::~RecordDrawing() { active_recorder = previous; }

void record_text(DrawnText drawn) {
  if (active_recorder) active_recorder->texts.push_back(std::move(drawn));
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

ImVec2 text_size(std::string_view text, const TextStyle& style) {
  note_glyphs(text);
  const FontChoice choice = find_font(style_family(style), style_points(style));
  return choice.font->CalcTextSizeA(choice.pixels, FLT_MAX, 0.0f, text.data(),
                                    text.data() + text.size());
}

void paint_text(ImDrawList* draw, ImVec2 pos, std::string_view text, const TextStyle& style) {
  note_glyphs(text);
  const FontChoice choice = find_font(style_family(style), style_points(style));
  const Rgba colour = style_colour(style);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  draw->AddText(choice.font, choice.pixels, pos, to_u32(colour), begin, end);
  const ImVec2 size = choice.font->CalcTextSizeA(choice.pixels, FLT_MAX, 0.0f, begin, end);
  record_text({.text = std::string(text), .style = style, .colour = colour,
               .kind = DrawnKind::overlay_text, .min = pos,
               .max = ImVec2(pos.x + size.x, pos.y + size.y)});
}

void label(std::string_view text, const TextStyle& style) {
  note_glyphs(text);
  const Rgba colour = style_colour(style);
  {
    StyleFont font(style);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(colour));
    if (innermost_row) {
      innermost_row->place(ImGui::GetFontSize());
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
    } else {
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
    }
    ImGui::PopStyleColor();
  }
  record_text({.text = std::string(text), .style = style, .colour = colour,
               .kind = DrawnKind::label, .min = ImGui::GetItemRectMin(),
               .max = ImGui::GetItemRectMax()});
}

bool button(std::string_view text, const TextStyle& style, std::optional<Rgba> fill) {
  note_glyphs(text);
  const Rgba colour = style_colour(style);
  bool clicked = false;
  {
    StyleFont font(style);
    if (innermost_row) innermost_row->place(ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y);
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
  record_text({.text = std::string(text), .style = style, .colour = colour,
               .kind = DrawnKind::button, .fill = fill, .min = ImGui::GetItemRectMin(),
               .max = ImGui::GetItemRectMax()});
  return clicked;
}

bool forced_collapsing_header(const char* text, bool open) {
  ImGui::SetNextItemOpen(open, ImGuiCond_Always);
  const bool shown = ImGui::CollapsingHeader(text);
  record_text({.text = text, .style = {}, .colour = style_colour({}), .kind = DrawnKind::header,
               .min = ImGui::GetItemRectMin(), .max = ImGui::GetItemRectMax()});
  return shown;
}

void fill_rect(ImVec2 min, ImVec2 max, Rgba colour, float rounding) {
  ImGui::GetWindowDrawList()->AddRectFilled(min, max, to_u32(colour), rounding);
  if (active_recorder) active_recorder->rects.push_back({min, max, colour, rounding});
}

void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(points)); }

Row::Row(float row_height, std::optional<float> width)
    : start(ImGui::GetCursorScreenPos()), height(row_height), min_width(width),
      outer(innermost_row) {
  innermost_row = this;
}

void Row::place(float item_height) {
  if (!first) ImGui::SameLine();
  first = false;
  // Centre vertically ourselves; ImGui would align text baselines instead.
  // The row's own height decides where the next line starts (see ~Row), so a
  // lowered item must not stretch the line below the row.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CurrLineTextBaseOffset = 0.0f;
  window->DC.CurrLineSize.y = 0.0f;
  const float x = ImGui::GetCursorScreenPos().x;
  ImGui::SetCursorScreenPos(ImVec2(x, start.y + (height - item_height) * 0.5f));
}

Row::~Row() {
  innermost_row = outer;
  // The next item starts below the whole row; the row's extent (not the
  // spacing after it) counts for windows that fit their content.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float right = min_width ? start.x + *min_width : start.x;
  window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, ImVec2(right, start.y + height));
  window->DC.CursorPos = ImVec2(start.x, start.y + height + ImGui::GetStyle().ItemSpacing.y);
}

Row* current_row() { return innermost_row; }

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
