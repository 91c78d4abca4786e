#pragma once
// The look at a content scale: fonts baked and spacing scaled so text and
// widgets keep their size in points (1 on ordinary screens, 2 on many HiDPI ones).

// Resets the current ImGui context's style to the theme at this scale and
// bakes the fonts into its atlas (the renderer uploads the atlas afterwards).
void bake_ui(float scale);

// The window moved to a monitor of another scale: bakes again and keeps every
// window where it was, and as large, in points.
void rescale_ui(float from, float to);
