#pragma once
// What either window shell's event handling latches for the next frame.

struct WindowSignals {
  bool f1 = false;     // F1 pressed since the last frame (a press and release
  bool shift = false;  // inside one frame is not missed), and with Shift
  bool pointer_inside = false;
  bool repaint_needed = true;  // the window system asked for a picture
};
