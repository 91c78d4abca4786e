/*
 * Switches a window's input shape between empty and default over a connection each thread keeps
 * for itself, apart from the toolkit's.
 */
#include "platform_linux/passthrough.hpp"

#include <memory>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {
struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
// The GUI thread's connection for input shapes, opened on first use and
// reopened after it broke.
thread_local std::unique_ptr<xcb_connection_t, XcbDisconnect> shape_connection;
}  // namespace

bool set_mouse_passthrough(std::uint32_t window, bool passthrough) {
  if (!shape_connection || xcb_connection_has_error(shape_connection.get())) {
    shape_connection.reset(xcb_connect(nullptr, nullptr));
    // xcb_connect reports failure through an error connection, not null; that object must still be
    // disconnected, which reset does.
    if (xcb_connection_has_error(shape_connection.get())) {
      shape_connection.reset();
      return false;
    }
  }
  xcb_connection_t* c = shape_connection.get();
  if (passthrough) {
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window,
                         0, 0, 0, nullptr);
  } else {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
  }
  // Success means the request was written out, not that the server accepted it.
  return xcb_flush(c) > 0;
}
