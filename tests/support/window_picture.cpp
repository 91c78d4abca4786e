/*
 * Reads a rectangle of a drawable with one image request and copies it into a Picture.
 */
#include "support/window_picture.hpp"

#include <cstring>

#include "platform_linux/x11.hpp"

std::optional<Picture> capture(xcb_connection_t* c, xcb_drawable_t drawable, xcb_rectangle_t area) {
  const auto image = await_reply(c,
                                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x,
                                               area.y, area.width, area.height, ~0u),
                                 xcb_get_image_reply);
  if (!image) return std::nullopt;
  Picture picture{.width = area.width, .height = area.height, .depth = image->depth};
  const std::size_t count = static_cast<std::size_t>(area.width) * area.height;
  // The copy needs 4 bytes a pixel, 1,920,000 for 800x600; an image with fewer gives nothing.
  if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < count * 4) return std::nullopt;
  picture.pixels.resize(count);
  std::memcpy(picture.pixels.data(), xcb_get_image_data(image.get()), count * 4);
  // Below depth 32 the top byte holds no alpha, so it is set to opaque.
  if (image->depth != 32) {
    for (std::uint32_t& p : picture.pixels) p |= 0xff000000u;
  }
  return picture;
}
