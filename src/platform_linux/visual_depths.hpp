#pragma once
// Whether the X server lists its visuals under the depths they have.
//
// A server that joins several screens with Xinerama files each visual under
// the depth of its colour bits alone, so the 32-bit visuals with alpha that
// GLX offers (the only ones a transparent OpenGL window can have) show up
// among the 24-bit ones. Xlib and GLX take the list as it is, and a window
// asked for with such a visual is refused (BadMatch) and never exists: at
// depth 24 the visual does not fit, and at depth 32 the server pairs it with
// a 24-bit visual of the other screens. The Render extension's formats still
// carry each visual's true depth, which shows such a server.
#include <X11/Xlib.h>

// False when a visual of the display's default screen is listed under another
// depth than its Render format has; true when all agree or Render is missing.
bool visual_depths_listed_right(Display* display);
