/*
 * Shows the connection's progress or the player's current stats, depending on which state the
 * connection variant holds. my_dino_panel picks one screen per frame, and the helpers draw it into
 * the current ImGui window. The link screen alone can fill in a request, which goes back to the
 * caller to carry out. The bars and the spinner are painted by hand over space claimed with Dummy,
 * so the layout still accounts for them.
 */
#include "panels/my_dino_panel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "base/utf8.hpp"
#include "panels/chrome.hpp"
#include "ui/dino_color.hpp"
#include "ui/number_format.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

namespace {

// Bar sizes are in points and go through pt() where they are used.
constexpr float bar_width = 120.0f;
constexpr float bar_height = 12.0f;
constexpr float bar_row_width = 220.0f;
constexpr float bar_rounding = 3.0f;

void connecting() {
  spinner();
  label("Connecting to The Tarnwick service\u2026");
}

void link_screen(const Pairing& pairing, bool interactive, const KeyNames& keys, PanelRequests& requests) {
  label("Link your overlay", {.heading = true});
  if (pairing.page_opened) {
    label("Approve this installation in the account page opened in your browser.");
  } else {
    // Held back (another run opened it lately), failed, or opened for an earlier code.
    label(fmt::format("The account page has not been opened in your browser. To approve this installation, "
                      "open it with \"Open account page\" in interact mode ({}).",
                      keys.interact));
  }
  space(6);
  label(pairing.code, {.monospace = true, .strong = true, .size = 22.0f, .colour = palette::accent});
  // Outside interact mode the button is not drawn at all. A click only hands the URL to the
  // caller; nothing is opened here.
  if (interactive && button("Open account page")) requests.open_approval_page = pairing.approval_url;
  space(4);
  label(fmt::format("Waiting for approval\u2026  {}", countdown(pairing.seconds_left)));
  label("It will connect automatically.", {.weak = true});
}

void problem(const Error& error) {
  label("Connection problem", {.strong = true, .colour = palette::problem_text});
  label(single_line(error.message, max_error_characters));
  label("Retrying automatically\u2026");
}

void live_dino(const Dino& d) {
  {
    const TextStyle name_style{.heading = true, .colour = palette::white};
    Row row(line_height(name_style));
    label(d.name.value_or("?"), name_style);
  }
  const std::string dash = "\u2014";
  // Class and gender fall back to a dash separately, so one can show without the other.
  label(fmt::format("{}  \u00b7  {}", d.cls.value_or(dash), d.gender.value_or(dash)),
        {.colour = species_color(d.cls)});
  space(6);
  stat_bar("Growth", d.growth, palette::accent);
  stat_bar("Health", d.health, palette::health);
  stat_bar("Stamina", d.stamina, palette::stamina);
  stat_bar("Hunger", d.hunger, palette::hunger);
  stat_bar("Thirst", d.thirst, palette::thirst);
  space(6);
  // The standard rule in the middle of a 6-point band.
  space(3);
  ImGui::Separator();
  space(3);
  // All three coordinates are needed; a partial position is shown as none.
  if (d.x && d.y && d.z) {
    label(fmt::format("X {}   Y {}   Z {}", whole(*d.x), whole(*d.y), whole(*d.z)),
          {.monospace = true});
  } else {
    label("position: \u2014");
  }
}

void feed_view(const Feed* feed) {
  // No feed yet and a feed without a dino of the player's own look the same here.
  if (!feed || !feed->me) {
    space(8);
    label("Linked, but not spawned. Spawn a dino to see your stats.");
    return;
  }
  live_dino(*feed->me);
}

}  // namespace

// Each call starts with empty requests, so a click is reported in one frame only. The final branch
// takes every state not tested before it, Mock included, which merely adds a line above the same
// feed view.
PanelRequests my_dino_panel(const ConnectionState& connection, bool interactive,
                            const Feed* feed, const KeyNames& keys) {
  PanelRequests requests;
  if (std::holds_alternative<Connecting>(connection)) {
    connecting();
  } else if (const auto* pairing = std::get_if<Pairing>(&connection)) {
    link_screen(*pairing, interactive, keys, requests);
  } else if (const auto* error = std::get_if<Error>(&connection)) {
    problem(*error);
  } else {
    if (std::holds_alternative<Mock>(connection)) label("Mock data", {.weak = true, .italics = true});
    feed_view(feed);
  }
  return requests;
}

// Turns a fraction into a width in unscaled points: 0.5 gives 60, 1.7 is held at 120, and -0.2 or
// a missing value gives 0.
float stat_bar_fill(std::optional<float> value) {
  const float f = value.value_or(0.0f);
  // NaN compares false both ways: treat it as empty.
  return bar_width * (f > 0.0f ? std::min(f, 1.0f) : 0.0f);
}

void stat_bar(std::string_view text, std::optional<float> value, Rgba colour) {
  const TextStyle label_style{.monospace = true};
  // The row is as high as the tallest of the label, the default text of the figure and the bar, so
  // none of them is cut.
  Row row(std::max({line_height(label_style), line_height({}), pt(bar_height)}), pt(bar_row_width));
  std::string padded(text);
  // Padding to 8 characters in a monospace font lines the bars up: "Health" gets two spaces,
  // "Stamina" one. Longer names are kept whole and would push their bar to the right.
  if (padded.size() < 8) padded.resize(8, ' ');
  label(padded, label_style);

  row.place(ImVec2(pt(bar_width), pt(bar_height)));
  // Read before Dummy moves the cursor on; the track and the fill are both painted from this
  // corner.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(pt(bar_width), pt(bar_height));
  // Senses hovering only; takes no clicks.
  ImGui::Dummy(size);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  fill_rect(min, max, palette::bar_track, pt(bar_rounding));
  const float fill = pt(stat_bar_fill(value));
  // An empty bar skips the fill and shows the bare track.
  if (fill > 0.0f) fill_rect(min, ImVec2(min.x + fill, max.y), colour, pt(bar_rounding));

  // Tells a missing value from a real zero, since both leave the bar empty.
  label(value ? percent(*value) : "\u2014");
}

void spinner() {
  const float radius = pt(8.0f);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(radius * 2.0f, radius * 2.0f));
  const ImVec2 centre(pos.x + radius, pos.y + radius);
  const float t = static_cast<float>(ImGui::GetTime());
  const float start = t * 5.0f;
  // The sine swings the arc's length between half pi and one and a half pi, a quarter to three
  // quarters of a circle. Meanwhile the start advances 5 radians a second, about one turn every
  // 1.26 seconds.
  const float sweep = std::numbers::pi_v<float> * (1.0f + 0.5f * std::sin(t * 2.0f));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // A radius of 6.5 points with a 2-point stroke reaches 7.5, inside the 8 claimed above.
  draw->PathArcTo(centre, radius - pt(1.5f), start, start + sweep, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, pt(2.0f));
}
