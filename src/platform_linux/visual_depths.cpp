/*
 * Compares the depth Xlib lists for each visual of the default screen with its Render format's
 * depth, and stops at the first mismatch. A null display counts as right.
 */
#include "platform_linux/visual_depths.hpp"

#include <memory>

#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

namespace {
struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};
}  // namespace

bool visual_depths_listed_right(Display* display) {
  if (display == nullptr) return true;
  XVisualInfo wanted{};
  wanted.screen = DefaultScreen(display);
  int count = 0;
  const std::unique_ptr<XVisualInfo, XFreeDeleter> visuals(
      XGetVisualInfo(display, VisualScreenMask, &wanted, &count));
  for (int i = 0; visuals && i < count; ++i) {
    // After the first call Xrender answers from its own copy of the formats.
    const XRenderPictFormat* format = XRenderFindVisualFormat(display, visuals.get()[i].visual);
    // A visual listed at 24 whose format says 32 ends the search; one without a format proves
    // nothing.
    if (format != nullptr && format->depth != visuals.get()[i].depth) return false;
  }
  return true;
}
