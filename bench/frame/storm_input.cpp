// The desk of the pointer-storm benchmark, on the display named by DISPLAY:
//   storm_input game                  maps a stand-in game window (WM_CLASS
//                                     "TheIsle"), prints its id, stays until
//                                     stopped or the display goes away
//   storm_input wait-overlay SECONDS  waits until the overlay's window is viewable
//   storm_input interact SECONDS      presses Shift+F1 through XTEST and waits
//                                     until the overlay takes the pointer
//   storm_input storm WINDOW SECONDS RATE
//                                     moves the pointer RATE times a second for
//                                     SECONDS over the map panel of the overlay
//                                     lying on game window WINDOW
// Exit status 0 on success, 1 on a timeout or failure.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

xcb_connection_t* c = nullptr;
xcb_window_t root = 0;

template <class T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* reply) : p(reply) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&t, nullptr);
}

xcb_atom_t atom(const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

void set_property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                  std::uint32_t count, const void* data) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
}

bool has_class(xcb_window_t w, std::string_view name) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
  if (!reply) return false;
  const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply.p)),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply.p)));
  return value.find(name) != std::string_view::npos;
}

bool viewable(xcb_window_t w) {
  Reply<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The overlay's viewable window, searched in the whole tree (it is unmanaged
// in overlay mode, so in no client list).
std::optional<xcb_window_t> overlay_window(xcb_window_t w, int depth = 0) {
  if (depth > 3) return std::nullopt;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.p);
  for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
    if (has_class(children[i], "the-tarnwick-overlay") && viewable(children[i])) return children[i];
    if (auto found = overlay_window(children[i], depth + 1)) return found;
  }
  return std::nullopt;
}

// True when the window takes pointer input: an input shape with rectangles
// (pass-through is an empty input shape).
bool takes_pointer(xcb_window_t w) {
  Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
      c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr));
  return reply && xcb_shape_get_rectangles_rectangles_length(reply.p) > 0;
}

int game() {
  const xcb_window_t w = xcb_generate_id(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint16_t width = screen->width_in_pixels;
  const std::uint16_t height = screen->height_in_pixels;
  const std::uint32_t values[] = {screen->black_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
  set_property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 16, "TheIsle\0TheIsle\0");
  set_property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 9, "The Isle ");
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  set_property(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  const std::uint32_t motif[5] = {2, 0, 0, 0, 0};  // no decorations
  const xcb_atom_t hints = atom("_MOTIF_WM_HINTS");
  set_property(w, hints, hints, 32, 5, motif);
  const std::uint32_t size_hints[18] = {1u | 4u, 0, 0, width, height};  // placed where asked
  set_property(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
  // A window manager that is still starting can lose a map request: ask again
  // every 2 s, for up to 30 s.
  for (int i = 0; i < 3000 && !viewable(w); ++i) {
    if (i % 200 == 0) {
      if (i > 0) xcb_unmap_window(c, w);
      xcb_map_window(c, w);
      xcb_flush(c);
    }
    pause_ms(10);
  }
  if (!viewable(w)) return 1;
  // Make it the active window, as a game the player is in.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = w;
  message.type = atom("_NET_ACTIVE_WINDOW");
  message.data.data32[0] = 2;  // from a pager: always honoured
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  std::printf("%u\n", w);
  std::fflush(stdout);
  // Until the display goes away or the process is stopped.
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 0;
}

int wait_overlay(double seconds) {
  const double end = now_seconds() + seconds;
  while (now_seconds() < end) {
    if (overlay_window(root)) return 0;
    pause_ms(50);
  }
  std::fprintf(stderr, "storm_input: no overlay window appeared\n");
  return 1;
}

int interact(double seconds) {
  const auto overlay = overlay_window(root);
  if (!overlay) {
    std::fprintf(stderr, "storm_input: no overlay window\n");
    return 1;
  }
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* shift = xcb_key_symbols_get_keycode(symbols, 0xffe1);  // Shift_L
  xcb_keycode_t* f1 = xcb_key_symbols_get_keycode(symbols, 0xffbe);     // F1
  if (shift == nullptr || f1 == nullptr) return 1;
  for (const auto& [type, key] : {std::pair{XCB_KEY_PRESS, shift[0]}, std::pair{XCB_KEY_PRESS, f1[0]},
                                 std::pair{XCB_KEY_RELEASE, f1[0]},
                                 std::pair{XCB_KEY_RELEASE, shift[0]}}) {
    xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    pause_ms(20);
  }
  std::free(shift);
  std::free(f1);
  xcb_key_symbols_free(symbols);
  const double end = now_seconds() + seconds;
  while (now_seconds() < end) {
    if (takes_pointer(*overlay)) return 0;
    pause_ms(20);
  }
  std::fprintf(stderr, "storm_input: the overlay did not switch to interact mode\n");
  return 1;
}

int storm(xcb_window_t game_window, double seconds, double rate) {
  Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, game_window, root, 0, 0), nullptr));
  if (!origin) return 1;
  // Inside the map panel: at (330, 12), 360 x 360, below its title bar.
  const double cx = origin->dst_x + 510.0;
  const double cy = origin->dst_y + 200.0;
  const double interval = 1.0 / rate;
  const double start = now_seconds();
  long sent = 0;
  for (double next = start; next < start + seconds; next += interval) {
    const double t = next - start;
    const auto x = static_cast<std::int16_t>(std::lround(cx + 150.0 * std::sin(t * 2.1)));
    const auto y = static_cast<std::int16_t>(std::lround(cy + 140.0 * std::sin(t * 3.3 + 1.0)));
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
    xcb_flush(c);
    ++sent;
    const double wait = next + interval - now_seconds();
    if (wait > 0) {
      timespec pause{0, static_cast<long>(wait * 1e9)};
      nanosleep(&pause, nullptr);
    }
    // Keep the server's queue short: a round trip now and then.
    if (sent % 200 == 0) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  std::printf("%ld\n", sent);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "storm_input: cannot open the display\n");
    return 1;
  }
  root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  int status = 2;
  if (command == "game" && argc == 2) status = game();
  else if (command == "wait-overlay" && argc == 3) status = wait_overlay(std::atof(argv[2]));
  else if (command == "interact" && argc == 3) status = interact(std::atof(argv[2]));
  else if (command == "storm" && argc == 5) {
    status = storm(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)), std::atof(argv[3]),
                   std::atof(argv[4]));
  } else {
    std::fprintf(stderr, "usage: storm_input game | wait-overlay SECONDS | interact SECONDS | "
                         "storm WINDOW SECONDS RATE\n");
  }
  xcb_disconnect(c);
  return status;
}
