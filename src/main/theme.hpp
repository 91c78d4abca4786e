#pragma once
// The overlay's one fixed look, set once on the ImGui context before anything is drawn.
void apply_theme();
