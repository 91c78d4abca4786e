/*
 * Works out what the screen ought to show where the overlay lies over the game and measures how
 * far the real picture is from it. compare_screen reads the overlay's pixels, the root's and the
 * overlay's again, then puts each pixel through expected_screen_pixel and close_colours and
 * collects the misses in one ScreenComparison. Whether blending is expected is the caller's
 * argument, which compositor_present can answer. Nothing is kept between calls.
 */
#include "screen.hpp"

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <xcb/shape.h>

#include "platform_linux/x11.hpp"

// One pixel at the root's corner is enough to learn whether a capture succeeds.
bool screen_readable(xcb_connection_t* c, xcb_window_t root) {
  return capture(c, root, {0, 0, 1, 1}).has_value();
}

// Only screen 0's selection is asked for. A failed reply counts as no compositor.
bool compositor_present(xcb_connection_t* c) {
  static constexpr std::string_view names[] = {"_NET_WM_CM_S0"};
  const auto atom = intern_atoms(c, names);
  if (!atom) return false;
  const auto owner = await_reply(c, xcb_get_selection_owner(c, atom->front()),
                                 xcb_get_selection_owner_reply);
  return owner && owner->owner != XCB_NONE;
}

std::uint32_t expected_screen_pixel(std::uint32_t overlay_pixel, bool inside_shape,
                                    bool composited, std::uint32_t game) {
  if (!inside_shape) return game | 0xff000000u;
  if (!composited) return overlay_pixel | 0xff000000u;
  // The overlay's channels are already multiplied by alpha, so only the game's share is scaled,
  // and adding 127 rounds the division. With alpha 128, overlay red 64 and game red 200: (200 *
  // 127 + 127) / 255 = 100, and 64 + 100 = 164.
  const std::uint32_t alpha = overlay_pixel >> 24;
  std::uint32_t out = 0xff000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t o = (overlay_pixel >> shift) & 0xff;
    const std::uint32_t g = (game >> shift) & 0xff;
    // The cap keeps a channel above 255 from spilling into its neighbour, which can happen when a
    // colour is larger than its alpha allows.
    out |= std::min<std::uint32_t>(255, o + (g * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

bool close_colours(std::uint32_t a, std::uint32_t b, int tolerance) {
  // Shifts 0, 8 and 16 cover the three colour channels; the top byte is left out, so alpha never
  // makes two pixels differ.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

namespace {

// The rectangles are in the window's own coordinates and are copied out before the reply is freed.
// A failed request gives an empty list, which makes compare_screen treat every pixel as outside
// the shape.
std::vector<xcb_rectangle_t> bounding_rectangles(xcb_connection_t* c, xcb_window_t window) {
  const auto reply = await_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING),
                                 xcb_shape_get_rectangles_reply);
  if (!reply) return {};
  const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
  return {rects, rects + xcb_shape_get_rectangles_rectangles_length(reply.get())};
}

}  // namespace

ScreenComparison compare_screen(xcb_connection_t* c, xcb_window_t root, xcb_window_t overlay,
                                std::int32_t overlay_x, std::int32_t overlay_y,
                                xcb_rectangle_t area, std::uint32_t game, bool composited) {
  ScreenComparison result;
  const std::vector<xcb_rectangle_t> shape = bounding_rectangles(c, overlay);
  const auto before = capture(c, overlay, area);
  const auto screen = capture(c, root,
                              {static_cast<std::int16_t>(overlay_x + area.x),
                               static_cast<std::int16_t>(overlay_y + area.y), area.width,
                               area.height});
  const auto after = capture(c, overlay, area);
  // The screen was read between two captures of the overlay. If those differ, the overlay was
  // redrawn meanwhile and the comparison would mean nothing, so captured stays false and matches()
  // fails.
  if (!before || !screen || !after || *before != *after) return result;
  result.captured = true;
  for (std::int32_t y = 0; y < area.height; ++y) {
    for (std::int32_t x = 0; x < area.width; ++x) {
      const std::int32_t wx = area.x + x;
      const std::int32_t wy = area.y + y;
      bool inside = false;
      for (const xcb_rectangle_t& r : shape) {
        inside = inside || (wx >= r.x && wy >= r.y && wx < r.x + r.width && wy < r.y + r.height);
      }
      const std::uint32_t own = before->at(x, y);
      const std::uint32_t want = expected_screen_pixel(own, inside, composited, game);
      const std::uint32_t seen = screen->at(x, y);
      ++result.pixels;
      if (!inside && (own >> 24) != 0) ++result.cut;
      if (!close_colours(seen, want)) {
        xcb_rectangle_t& box = result.wrong_box;
        // The first miss starts the box; growing the zeroed default would drag it to 0,0. Misses
        // at 5,7 and then 9,6 give corners 5,6 and 10,8, so the box is 5,6 with size 5x2.
        if (result.wrong == 0) box = {static_cast<std::int16_t>(wx), static_cast<std::int16_t>(wy), 1, 1};
        const std::int32_t x0 = std::min<std::int32_t>(box.x, wx);
        const std::int32_t y0 = std::min<std::int32_t>(box.y, wy);
        const std::int32_t x1 = std::max<std::int32_t>(box.x + box.width, wx + 1);
        const std::int32_t y1 = std::max<std::int32_t>(box.y + box.height, wy + 1);
        box = {static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
               static_cast<std::uint16_t>(x1 - x0), static_cast<std::uint16_t>(y1 - y0)};
        if (result.wrong++ == 0) {
          result.first_wrong = fmt::format("at {},{} the screen shows {:06x}, expected {:06x} (overlay {:08x}, {} its shape)",
                                           wx, wy, seen & 0xffffff, want & 0xffffff, own,
                                           inside ? "inside" : "outside");
        }
      }
    }
  }
  return result;
}

double share_of_colour(xcb_connection_t* c, xcb_window_t root, xcb_rectangle_t area,
                       std::uint32_t colour) {
  const auto picture = capture(c, root, area);
  // An unreadable picture gives 0, the same as one without the colour; the empty check also
  // prevents a division by zero.
  if (!picture || picture->pixels.empty()) return 0.0;
  std::size_t same = 0;
  for (std::uint32_t p : picture->pixels) same += close_colours(p, colour, 2) ? 1 : 0;
  return static_cast<double>(same) / static_cast<double>(picture->pixels.size());
}
