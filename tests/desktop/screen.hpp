#pragma once
// What the player sees: the screen's picture (the root window, which a
// compositor paints) against the overlay's own pixels and the game's colour.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "support/window_picture.hpp"

// Whether the screen's picture can be read at all.
bool screen_readable(xcb_connection_t* c, xcb_window_t root);

// Whether a compositing manager owns _NET_WM_CM_S0.
bool compositor_present(xcb_connection_t* c);

// What the screen should show where the overlay lies over the game: outside
// the overlay's bounding shape the game; inside it, with a compositor, the
// overlay's premultiplied pixel blended over the game, without one the
// overlay's pixel as it is (alpha means nothing there).
std::uint32_t expected_screen_pixel(std::uint32_t overlay_pixel, bool inside_shape,
                                    bool composited, std::uint32_t game);

// Channels differ by at most tolerance.
bool close_colours(std::uint32_t a, std::uint32_t b, int tolerance = 3);

struct ScreenComparison {
  bool captured = false;  // both pictures read and the overlay's stayed the same meanwhile
  std::size_t pixels = 0;
  std::size_t wrong = 0;  // the screen differs from what the overlay and the game make
  std::size_t cut = 0;    // painted overlay pixels outside its bounding shape
  std::string first_wrong;  // "x,y screen RRGGBB expected RRGGBB"
  xcb_rectangle_t wrong_box{};  // around every wrong pixel
  bool matches() const { return captured && wrong == 0 && cut == 0; }
};

// Compares the screen under area of the overlay (overlay coordinates) with
// what the overlay's own pixels over a game of colour game should give.
ScreenComparison compare_screen(xcb_connection_t* c, xcb_window_t root, xcb_window_t overlay,
                                std::int32_t overlay_x, std::int32_t overlay_y,
                                xcb_rectangle_t area, std::uint32_t game, bool composited);

// Share (0..1) of the screen's pixels in area (root coordinates) that have colour.
double share_of_colour(xcb_connection_t* c, xcb_window_t root, xcb_rectangle_t area,
                       std::uint32_t colour);
