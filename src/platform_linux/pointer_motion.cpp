/*
 * Adds the hint bit to the event mask already selected; the old mask is passed along because
 * XSelectInput replaces it whole.
 */
#include "platform_linux/pointer_motion.hpp"

#include <X11/Xlib.h>

void coalesce_pointer_motion(_XDisplay* display, unsigned long window) {
  if (display == nullptr || window == 0) return;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  if ((attributes.your_event_mask & PointerMotionMask) == 0) return;
  XSelectInput(display, window, attributes.your_event_mask | PointerMotionHintMask);
}
