// gamescope-standin INDEX PID: dresses the X server of $DISPLAY as one of
// gamescope's XWayland servers, with the marks gamescope leaves on each root:
// GAMESCOPE_XWAYLAND_SERVER_ID = INDEX, GAMESCOPE_PID = PID, and
// _NET_SUPPORTING_WM_CHECK naming an unmapped window called "steamcompmgr".
// The window is kept after this program ends (close-down mode
// RetainPermanent; the servers run with -noreset), so the stand-in needs no
// process of its own. Nothing of gamescope runs: its compositing, its key
// routing and its choice of overlay are not imitated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <xcb/xcb.h>

namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void set_card32(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type,
                std::uint32_t value) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, name), type, 32, 1, &value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gamescope-standin INDEX PID\n");
    return 2;
  }
  const auto index = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto pid = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  int screen_number = 0;
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
      xcb_connect(nullptr, &screen_number), xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "gamescope-standin: cannot connect to %s\n", std::getenv("DISPLAY"));
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;

  const xcb_window_t check = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::string name = "steamcompmgr";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(name.size()), name.data());
  // On the root and, as every EWMH window manager does, on the window itself.
  set_card32(c, check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, check);
  set_card32(c, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, check);
  set_card32(c, root, "GAMESCOPE_XWAYLAND_SERVER_ID", XCB_ATOM_CARDINAL, index);
  set_card32(c, root, "GAMESCOPE_PID", XCB_ATOM_CARDINAL, pid);
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  // A round trip: everything above was processed before the connection goes.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return xcb_connection_has_error(c) ? 1 : 0;
}
