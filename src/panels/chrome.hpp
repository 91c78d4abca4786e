#pragma once
// What the overlay draws besides its windows' content: the interact marking,
// the windowed control row, "Quit overlay" and the feed's error line.
#include <cstddef>
#include <string>

#include "base/geometry.hpp"

// The keys in force, as the texts that name them show them.
struct KeyNames {
  std::string toggle = "F1";
  std::string interact = "Shift+F1";
};

// Foreground border, "INTERACT MODE" badge, the exit button and, below it,
// the "Keys" entry. The exit button sets interactive to false; true when
// "Keys" was clicked.
bool interact_marking(bool& interactive, const KeyNames& keys = {});

// Height of the control row of windowed mode, in pixels.
float control_row_height();

// Windowed mode's control row (nothing in overlay mode). Returns true when
// "Quit" was clicked; "Hide [F1]"/"Show [F1]" (the toggle's keys) flips
// panels_visible. A "Keys" button is there only with keys_clicked, which it
// sets: the caller offers it where the "Keys" window can show.
bool control_row(bool overlay_mode, bool& panels_visible, const KeyNames& keys = {},
                 bool* keys_clicked = nullptr);

// The bottom-right "Quit overlay" floating area; true when clicked.
bool quit_overlay_button();

// An error text shown in a panel is one line of at most this many
// characters: the service's texts (and bodies echoed in them) can be long.
inline constexpr std::size_t max_error_characters = 200;

// The feed's own error text at (12, 460), as one line that ends 12 points
// before the window's right edge (cut with "…"); in a window too low for
// that place, 12 points above its bottom edge.
void error_line(const std::string& error);
// The same within the part of the window from area_min to area_max.
void error_line(const std::string& error, Vec2f area_min, Vec2f area_max);

// Floating areas: no frame, background or margin. begin_floating_area opens
// one (call ImGui::End after); keep_in_front puts the current one above every
// window, as a foreground layer.
void begin_floating_area(const char* id, bool takes_input);
void keep_in_front();
