/*
 * Puts an XCreateWindow in front of libX11's which, while a per-thread switch is on, makes windows
 * created directly under the default root override-redirect, then passes the call on. The switch
 * has to be set on the thread that creates the window, and cleared afterwards, or that thread's
 * later top-level windows become unmanaged too.
 */
#include "overlay_x11/unmanaged_window.hpp"

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace {
thread_local bool create_unmanaged = false;

using CreateWindowFn = Window (*)(Display*, Window, int, int, unsigned int, unsigned int,
                                  unsigned int, int, unsigned int, Visual*, unsigned long,
                                  XSetWindowAttributes*);
}  // namespace

void set_create_unmanaged(bool on) { create_unmanaged = on; }

// Resolved before libX11's for every caller in the process (GLFW included);
// it changes nothing unless set_create_unmanaged(true) is in force on this thread.
extern "C" Window XCreateWindow(Display* display, Window parent, int x, int y, unsigned int width,
                                unsigned int height, unsigned int border_width, int depth,
                                unsigned int window_class, Visual* visual, unsigned long value_mask,
                                XSetWindowAttributes* attributes) {
  // RTLD_NEXT looks past this definition; an ordinary lookup could find this function again and
  // recurse without end.
  static const auto next = reinterpret_cast<CreateWindowFn>(dlsym(RTLD_NEXT, "XCreateWindow"));
  XSetWindowAttributes unmanaged{};
  if (create_unmanaged && parent == DefaultRootWindow(display)) {
    // Works on a copy, so the caller's attributes stay as they were.
    if (attributes != nullptr) unmanaged = *attributes;
    unmanaged.override_redirect = True;
    attributes = &unmanaged;
    // Xlib reads only the fields whose mask bit is set.
    value_mask |= CWOverrideRedirect;
  }
  return next(display, parent, x, y, width, height, border_width, depth, window_class, visual,
              value_mask, attributes);
}
