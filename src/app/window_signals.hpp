#pragma once
// What either window shell's event handling latches for the next frame.
#include <vector>

#include "platform_linux/key_combo.hpp"

struct WindowSignals {
  std::vector<KeyCombo> keys;  // combinations pressed in the window since the last frame
  bool pointer_inside = false;
  bool repaint_needed = true;  // the window system asked for a picture
};
