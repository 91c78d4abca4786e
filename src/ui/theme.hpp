#pragma once
// The overlay's one fixed look: the palette's theme colours, square corners
// and its spacing. Set once on the ImGui context before anything is drawn.

namespace theme {
inline constexpr float window_padding = 10.0f;
inline constexpr float item_spacing_x = 8.0f;
inline constexpr float item_spacing_y = 6.0f;
inline constexpr float button_padding_x = 10.0f;
inline constexpr float button_padding_y = 5.0f;
}  // namespace theme

// Installs the theme on the current ImGui context's style.
void apply_theme();

// ImGui has one border colour for every widget state; the theme outlines
// hovered and pressed controls in their own colours. Call right after a
// button-like item to draw the outline of its current state.
void outline_last_item_by_state();
