#pragma once
// Every text the panels draw goes through these helpers, so the text
// attributes mean the same everywhere and tests can record what was drawn.
// They draw (and measure, and record) a text that reads right to left in its
// display form (display_text.hpp); callers pass texts as received.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/fonts.hpp"
#include "ui/palette.hpp"
#include "ui/ui_state.hpp"

struct ImGuiWindow;

// A label's attributes. Plain body text when all are off.
struct TextStyle {
  bool heading = false;    // the largest standard size
  bool monospace = false;
  bool small = false;
  bool strong = false;     // the strong text colour unless a colour is given
  bool weak = false;       // the weak text colour unless a colour is given
  bool italics = false;
  std::optional<float> size;    // points, overriding the style's size
  std::optional<Rgba> colour;
  // A dark ring round every glyph, so the text reads over any picture
  // (painted texts only: the map's labels over the terrain).
  std::optional<Rgba> halo;
  bool operator==(const TextStyle&) const = default;
};

// The font family and size in points a style draws with.
FontFamily style_family(const TextStyle& style);
float style_points(const TextStyle& style);
// The colour a style draws with; the theme's text colour when it sets none.
Rgba style_colour(const TextStyle& style);

// What a recorder sees.
enum class DrawnKind { label, button, header, overlay_text, checkbox };
struct DrawnText {
  std::string text;
  TextStyle style;
  Rgba colour;          // the colour actually used (for buttons: the text's)
  DrawnKind kind = DrawnKind::label;
  std::optional<Rgba> fill;  // buttons with their own fill
  ImVec2 min, max;      // screen rectangle of the item
};
struct DrawnRect {
  ImVec2 min, max;
  Rgba colour;
  float rounding = 0.0f;
};
struct DrawRecorder {
  std::vector<DrawnText> texts;
  std::vector<DrawnRect> rects;
  // The texts alone, in drawing order.
  std::vector<std::string> strings() const;
  // The first item with exactly this text, or nothing.
  const DrawnText* find(std::string_view text) const;
};


// Installs a recorder in the current context for the lifetime of the guard (tests).
struct RecordDrawing {
  explicit RecordDrawing(DrawRecorder& recorder);
  ~RecordDrawing();
  RecordDrawing(const RecordDrawing&) = delete;
  RecordDrawing& operator=(const RecordDrawing&) = delete;
  UiState& state;
  DrawRecorder* previous;
};

// One label. It wraps at the window's width unless it is part of a Row.
void label(std::string_view text, const TextStyle& style = {});

// The size a text would take in a style (one line).
ImVec2 text_size(std::string_view text, const TextStyle& style);

// The text cut on a character boundary and ended with "…" so that it takes
// at most `width` pixels in the style (the text itself when it fits; "…"
// alone when not even one character fits). Cut before it is put into visual
// order, so the ellipsis ends a right-to-left text on its left.
std::string cut_to_width(std::string_view text, float width, const TextStyle& style);

// A button in the theme's look, with its text in the given style. A fill
// replaces the background in every state. Outlined by state. True when clicked.
bool button(std::string_view text, const TextStyle& style = {},
            std::optional<Rgba> fill = std::nullopt);

// A collapsing header whose open state is forced to `open` every frame (a
// click still folds it for the frame of the click). True when its body shows.
bool forced_collapsing_header(const char* text, bool open);

// A filled rectangle on the window's draw list (recorded).
void fill_rect(ImVec2 min, ImVec2 max, Rgba colour, float rounding = 0.0f);

// An extra vertical gap of `points` on top of the item spacing.
void space(float points);

// Items left to right on one line. A row of a known height centres every
// item vertically in it, never wraps, and the next item after it starts below
// the whole row. A wrapping row keeps ImGui's own line layout and starts a new
// line for an item that would cross the window's right edge. Labels and
// buttons place themselves in the innermost row of their window; any other
// item calls place() first.
struct Row {
  explicit Row(float height, std::optional<float> min_width = std::nullopt);
  struct Wrapping {};
  explicit Row(Wrapping);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  // Places the cursor for the next item of this size (a centred row looks at
  // its height, a wrapping row at its width).
  void place(ImVec2 item_size);

  ImVec2 start;
  std::optional<float> height;  // nothing: a wrapping row
  std::optional<float> min_width;
  bool first = true;
  ImGuiWindow* window;  // the window the row lies in
  Row* outer;
};

// The innermost open Row of the current window, if any.
Row* current_row();

// The width of a button (small or not) with this text.
float button_width(const char* text);

// The height of one line of text in a style, and of a button in a style.
float line_height(const TextStyle& style);
float button_height(const TextStyle& style);

// Points to pixels at the fonts' content scale.
inline float pt(float points) { return points * ui_scale(); }

// Whether a recorder is installed (tests): callers build what they record only then.
bool recording();
// Hands a text drawn by other means (the draw lists) to the recorder, if any.
void record_text(DrawnText drawn);
// Hands the last item, drawn by ImGui itself (a small button, a checkbox),
// to the recorder under its text, if there is a recorder.
void record_item(std::string_view text, DrawnKind kind);

// Paints one line of text on a draw list with its top-left corner at pos, in
// the style's font, size and colour, over its halo if it has one, and records it.
void paint_text(ImDrawList* draw, ImVec2 pos, std::string_view text, const TextStyle& style);

// Pushes the style's font at the style's size for the lifetime of the guard.
struct StyleFont {
  explicit StyleFont(const TextStyle& style);
  ~StyleFont();
  StyleFont(const StyleFont&) = delete;
  StyleFont& operator=(const StyleFont&) = delete;
  FontChoice choice;
  float saved_scale;
};

// A tooltip for the last item while it is hovered, placed once below the
// item (above it near the screen's bottom) rather than following the pointer:
// a tooltip that moved with every motion would repaint the whole overlay on
// each frame of it.
void item_tooltip(const char* text);
