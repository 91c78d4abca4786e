/*
 * Asks whether a compositing manager is present, cuts a window to a set of rectangles or restores
 * it, and runs an input-only window stacked under the overlay. The functions keep no state: the
 * catcher's id and whether it is on screen live with the caller, which hands them back on each
 * call.
 */
#include "overlay_x11/window_shape.hpp"

#include <xcb/shape.h>

#include "platform_linux/x11.hpp"

namespace {

bool has_shape(xcb_connection_t* c) {
  // A request of a missing extension would close the connection.
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
  return shape != nullptr && shape->present;
}

}  // namespace

std::optional<bool> compositor_running(const X11& x11) {
  xcb_connection_t* c = x11.c();
  const auto owner = await_reply(c, xcb_get_selection_owner(c, x11.atoms.net_wm_cm_selection),
                                 xcb_get_selection_owner_reply);
  // A failed request stays distinct from a selection nobody owns, so the caller need not take an
  // error for a missing compositor.
  if (!owner) return std::nullopt;
  return owner->owner != XCB_NONE;
}

bool set_bounding_shape(const X11& x11, std::uint32_t window, const BoundingShape& shape) {
  xcb_connection_t* c = x11.c();
  if (!has_shape(c)) return false;
  if (!shape) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
  } else {
    // An empty list is not the same as no list: it leaves the window with no visible area at all.
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(shape->size());
    for (const PixelRect& r : *shape) {
      // The protocol's rectangles are 16 bits wide, so positions must fit -32768 to 32767 and
      // sizes 0 to 65535.
      rects.push_back({static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                       static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height)});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, static_cast<std::uint32_t>(rects.size()), rects.data());
  }
  return xcb_flush(c) > 0;
}

bool set_click_catcher(const X11& x11, std::uint32_t& catcher, std::uint32_t overlay,
                       const std::optional<PixelRect>& rect, bool shown) {
  xcb_connection_t* c = x11.c();
  if (!rect) {
    // Only unmapped, not destroyed: the id stays valid and the next show uses the same window.
    if (catcher != XCB_NONE && shown) xcb_unmap_window(c, catcher);
    return xcb_flush(c) > 0;
  }
  if (catcher == XCB_NONE) {
    // Unmanaged like the overlay; the clicks it takes go nowhere, not even
    // to the root window, where a window manager would open its menu.
    catcher = xcb_generate_id(c);
    const std::uint32_t values[] = {
        1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION};
    // Input-only windows must have depth 0 and no border. The 1x1 size is a placeholder until the
    // configure request below.
    xcb_create_window(c, 0, catcher, x11.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_DONT_PROPAGATE, values);
  }
  // Restacked with every move: the overlay's own restacking may have moved it.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(rect->x),
                                  static_cast<std::uint32_t>(rect->y),
                                  static_cast<std::uint32_t>(std::max(rect->width, 1)),
                                  static_cast<std::uint32_t>(std::max(rect->height, 1)),
                                  overlay, XCB_STACK_MODE_BELOW};
  // The server accepts the sibling only if the overlay is a child of the root as well, and it
  // refuses a zero width or height, hence the minimum of 1.
  xcb_configure_window(c, catcher,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  // Mapped after it is placed, so it never appears at its initial 1x1 position.
  if (!shown) xcb_map_window(c, catcher);
  return xcb_flush(c) > 0;
}
