#pragma once
// Windows that tests create on the X server (the private Xvfb of the test
// script): "game" windows with WM_CLASS, _NET_WM_PID, names and a map state,
// through a connection of the test's own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "base/geometry.hpp"
#include "platform_linux/x11.hpp"
#include "support/waiting.hpp"

struct WindowSpec {
  std::string wm_class;      // raw bytes, e.g. std::string("steam\0Steam\0", 12); empty: none
  std::optional<std::uint32_t> pid;
  std::string net_wm_name;   // empty: none
  std::string wm_name;       // empty: none
  std::int16_t x = 100;
  std::int16_t y = 100;
  std::uint16_t width = 800;
  std::uint16_t height = 600;
  bool map = true;           // and wait until viewable
  bool undecorated = true;   // Motif hints, so the client sits where it asks to be
  xcb_window_t parent = 0;   // 0: the root
  std::uint32_t event_mask = 0;
  bool override_redirect = false;  // unmanaged, like a screen locker or a menu
  std::optional<std::uint32_t> background;  // a pixel value the server fills the window with
};

// The test thread's own connection to DISPLAY, opened on first use and
// again after it broke (nothing when it cannot be); the program passes its
// connections explicitly, a test thread keeps one for its reading.
X11Link& thread_link();
X11* thread_x11();

struct TestDisplay {
  X11 x11;  // opened as the program opens its connections, but not the thread's
  xcb_window_t root = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<xcb_window_t> created;

  TestDisplay();  // connects to DISPLAY; throws when it cannot
  ~TestDisplay();  // destroys the windows it created, once the window manager has let them go
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  xcb_connection_t* c() const { return x11.c(); }
  xcb_atom_t atom(const std::string& name) const;
  xcb_window_t create(const WindowSpec& spec);
  void set_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                    std::uint32_t count, const void* data);
  void set_card32(xcb_window_t window, const std::string& property, const std::string& type,
                  const std::vector<std::uint32_t>& values);
  // The value's bytes as units of format bits (its size a multiple of 4).
  void set_bytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                 std::string_view bytes);
  void destroy(xcb_window_t window);  // returns once the window manager has let it go
  void await_unmanaged(std::span<const xcb_window_t> windows) const;
  void map(xcb_window_t window);
  void unmap(xcb_window_t window);
  void move(xcb_window_t window, std::int32_t x, std::int32_t y, std::uint32_t width,
            std::uint32_t height);
  void activate(xcb_window_t window);  // _NET_ACTIVE_WINDOW request to the window manager
  // _NET_WM_STATE request to the window manager to add a state ("_NET_WM_STATE_FULLSCREEN").
  void add_state(xcb_window_t window, const std::string& state);
  bool viewable(xcb_window_t window) const;
  std::optional<xcb_window_t> active() const;
  void sync() const;  // a round trip: everything sent before has been processed
};

// Starts Xvfb on display :number, or on a free one when number is empty, and
// returns once it accepts connections; throws when it does not start.
struct StartedXvfb {
  int pid = -1;
  std::string number;
};
// extra: more arguments for the server, e.g. {"-extension", "GLX"} for one without GLX.
StartedXvfb start_xvfb(const std::string& number = "", const std::string& screen = "1280x1024x24",
                       const std::vector<std::string>& extra = {});

// A second X server without a window manager, for the paths where no
// _NET_CLIENT_LIST or _NET_ACTIVE_WINDOW exists.
struct BareXServer {
  int pid = -1;
  std::string display;  // ":N"
  explicit BareXServer(const std::string& screen = "1280x1024x24",
                       const std::vector<std::string>& extra = {});  // throws when Xvfb does not start
  ~BareXServer();
  void stop();
  BareXServer(const BareXServer&) = delete;
  BareXServer& operator=(const BareXServer&) = delete;
};

// XTEST input on the display of the given connection.
xcb_keycode_t keycode_of(xcb_connection_t* c, std::uint32_t keysym);
void fake_key(xcb_connection_t* c, xcb_keycode_t key, bool press);
// A key pressed and released, with Shift held around it when with_shift.
void press_key(xcb_connection_t* c, std::uint32_t keysym, bool with_shift);
void fake_click(xcb_connection_t* c, xcb_window_t root, std::int16_t x, std::int16_t y);

// Waits for a ButtonPress on the connection's event queue and returns the
// window it was reported to; nothing when none arrives in time.
std::optional<xcb_window_t> next_button_press(xcb_connection_t* c,
                                              std::chrono::milliseconds timeout);

// A WM_CLASS value with instance and class both set to name, NUL-terminated.
std::string bytes_of(const std::string& name);
// The bytes of format-32 values.
std::string card32_bytes(const std::vector<std::uint32_t>& values);

// A property written as it must be (the first form), or malformed: of
// another type, or of another format with the same bytes.
struct PropertyForm {
  const char* name;
  bool other_type;
  std::uint8_t format;
  bool well_formed() const { return !other_type && format == 0; }
  xcb_atom_t type_for(xcb_atom_t right, xcb_atom_t other) const { return other_type ? other : right; }
  std::uint8_t format_for(std::uint8_t right) const { return format == 0 ? right : format; }
};
// As written, of another type, and of each format other than right.
std::vector<PropertyForm> property_forms(std::uint8_t right);

// The window's XShape input region, as rectangles (empty: no input at all).
std::vector<xcb_rectangle_t> input_shape(xcb_connection_t* c, xcb_window_t window);
// The window's bounding region (its whole rectangle when it has no shape).
std::vector<xcb_rectangle_t> bounding_shape(xcb_connection_t* c, xcb_window_t window);
// Whether the window has a bounding shape of its own.
bool bounding_shaped(xcb_connection_t* c, xcb_window_t window);

// Where the window is: its origin in root coordinates and its size; nothing
// for a window that is gone.
std::optional<PixelRect> window_rect(const X11& x11, xcb_window_t window);

// The window's parent (under a reparenting window manager, its frame).
xcb_window_t parent_of(xcb_connection_t* c, xcb_window_t window);

// The window's children, bottom to top (empty on an error).
std::vector<xcb_window_t> children_of(xcb_connection_t* c, xcb_window_t window);

// The child of the root that holds window: its frame under a reparenting
// window manager, the window itself when unmanaged.
xcb_window_t top_level_of(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);

// The overlay's viewable window (WM_CLASS "the-tarnwick-overlay", _NET_WM_PID
// pid), searched in the whole tree: an unmanaged window is in no client list.
std::optional<xcb_window_t> find_overlay_window(const X11& x11, xcb_connection_t* c, int pid);
