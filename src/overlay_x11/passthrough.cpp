/*
 * Switches a window between taking the mouse and letting it through by changing only its input
 * shape; what the window shows stays the same.
 */
#include "overlay_x11/passthrough.hpp"

#include <xcb/shape.h>

#include "platform_linux/x11.hpp"

bool set_mouse_passthrough(const X11& x11, std::uint32_t window, bool passthrough) {
  xcb_connection_t* c = x11.c();
  // Sending a request of a missing extension would close the connection.
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
  if (shape == nullptr || !shape->present) return false;
  if (passthrough) {
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, 0, nullptr);
  } else {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
  }
  // Success means the bytes were written; an error from the server would arrive later, as an
  // event.
  return xcb_flush(c) > 0;
}
