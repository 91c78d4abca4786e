/*
 * Drives an X server for tests: creates and changes windows, starts throwaway Xvfb servers,
 * injects XTEST input and reads back shapes, tree and geometry. XCB only queues requests, so a
 * change is followed by a round trip, and where a window manager acts in its own time some methods
 * then poll with wait_until. TestDisplay lists the windows it made in created, which its
 * destructor empties from the server. The free functions take the connection as an argument, so a
 * test can also look through a second one.
 */
#include "support/test_windows.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {
X11 open_display() {
  auto opened = X11::open();
  if (!opened) throw std::runtime_error("cannot connect to DISPLAY: " + opened.error());
  return std::move(*opened);
}
}  // namespace

X11Link& thread_link() {
  // One link per thread, built at the thread's first call and destroyed when the thread ends, so
  // the reference must not be handed to another thread.
  thread_local X11Link link;
  return link;
}

X11* thread_x11() { return thread_link().get(); }

// x11 is declared before root, width and height, so it is initialised first and they can read from
// it.
TestDisplay::TestDisplay()
    : x11(open_display()), root(x11.root), width(x11.screen_width), height(x11.screen_height) {}

TestDisplay::~TestDisplay() {
  for (const xcb_window_t w : created) xcb_destroy_window(c(), w);
  // The destroy requests must be processed before the client list is polled. x11 closes after this
  // body, so the server cannot hand out the ids again meanwhile.
  sync();
  await_unmanaged(created);
}

// A window manager lets go of a destroyed window in its own time. Once this
// connection closes, the server hands its ids to the next connection, and
// what the manager still does to an old window then lands on a new one (a
// busy openbox put the next test's game where the old test window had been,
// at its size). So the windows leave the manager's client list first.
void TestDisplay::await_unmanaged(std::span<const xcb_window_t> windows) const {
  if (windows.empty()) return;
  // The result is dropped: after 5 s the caller goes on even if a window is still listed.
  wait_until(
      [&] {
        const std::vector<xcb_window_t> managed = x11.read_window_ids(root, x11.atoms.net_client_list);
        return std::ranges::none_of(
            windows, [&](xcb_window_t w) { return std::ranges::find(managed, w) != managed.end(); });
      },
      std::chrono::seconds(5));
}

xcb_atom_t TestDisplay::atom(const std::string& name) const {
  const std::string_view names[] = {name};
  const auto atoms = intern_atoms(c(), names);
  // A failed intern gives XCB_NONE here, whereas set_card32 throws.
  return atoms ? atoms->front() : XCB_NONE;
}

// count is in units of format bits, not bytes: two values of format 32 are 2, not 8. The request
// is only queued, which lets create() set several properties before its round trip; other callers
// must sync() themselves.
void TestDisplay::set_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                               std::uint8_t format, std::uint32_t count, const void* data) {
  xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

void TestDisplay::set_card32(xcb_window_t window, const std::string& property,
                             const std::string& type, const std::vector<std::uint32_t>& values) {
  const std::string_view names[] = {property, type};
  const auto atoms = intern_atoms(c(), names);
  if (!atoms) throw std::runtime_error(atoms.error());
  set_property(window, (*atoms)[0], (*atoms)[1], 32, static_cast<std::uint32_t>(values.size()),
               values.data());
  sync();
}

void TestDisplay::set_bytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                            std::uint8_t format, std::string_view bytes) {
  // Bytes to units: 12 bytes are 12 units of format 8, 6 of format 16 and 3 of format 32.
  set_property(window, property, type, format, static_cast<std::uint32_t>(bytes.size() * 8 / format),
               bytes.data());
  sync();
}

xcb_window_t TestDisplay::create(const WindowSpec& spec) {
  const xcb_window_t w = xcb_generate_id(c());
  std::vector<std::uint32_t> values;  // in the order of the mask bits
  std::uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
  // The back pixel has a lower mask bit than the other two attributes, so its value goes first:
  // {background, override, events}. Appended last, it would be read as the event mask.
  if (spec.background) {
    mask |= XCB_CW_BACK_PIXEL;
    values.push_back(*spec.background);
  }
  values.push_back(spec.override_redirect ? 1u : 0u);
  values.push_back(spec.event_mask);
  xcb_create_window(c(), XCB_COPY_FROM_PARENT, w, spec.parent ? spec.parent : root, spec.x, spec.y,
                    spec.width, spec.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, mask, values.data());
  created.push_back(w);
  if (!spec.wm_class.empty()) {
    set_property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                 static_cast<std::uint32_t>(spec.wm_class.size()), spec.wm_class.data());
  }
  // Left out when pid is empty, so a test can have a window that names no process.
  if (spec.pid) set_property(w, x11.atoms.net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &*spec.pid);
  if (!spec.net_wm_name.empty()) {
    set_property(w, x11.atoms.net_wm_name, x11.atoms.utf8_string, 8,
                 static_cast<std::uint32_t>(spec.net_wm_name.size()), spec.net_wm_name.data());
  }
  if (!spec.wm_name.empty()) {
    set_property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                 static_cast<std::uint32_t>(spec.wm_name.size()), spec.wm_name.data());
  }
  if (spec.undecorated) {
    const std::uint32_t motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    const xcb_atom_t hints = atom("_MOTIF_WM_HINTS");
    set_property(w, hints, hints, 32, 5, motif);
  }
  // Ask to be placed where we were created (program-specified position).
  const std::uint32_t size_hints[18] = {1u | 4u, static_cast<std::uint32_t>(spec.x),
                                        static_cast<std::uint32_t>(spec.y), spec.width,
                                        spec.height};
  // The order is flags, x, y, width, height; the other 13 words are zero. A negative position
  // keeps its two's complement form, -5 becoming 0xfffffffb.
  set_property(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
  // Mapped last, because a window manager reads the class and hints when it handles the map
  // request; set afterwards, they could miss the placement.
  if (spec.map) map(w);
  // With map false, this is what lets other connections see the finished window once its id is
  // returned.
  sync();
  return w;
}

void TestDisplay::destroy(xcb_window_t window) {
  xcb_destroy_window(c(), window);
  // Forgotten here, so that the destructor does not destroy it a second time.
  std::erase(created, window);
  sync();
  await_unmanaged(std::span(&window, 1));
}

void TestDisplay::map(xcb_window_t window) {
  xcb_map_window(c(), window);
  sync();
  // A window manager may intercept the request, so the round trip alone does not prove that the
  // window shows. Viewable also needs mapped ancestors: a child of an unmapped parent waits out
  // the whole 15 s.
  wait_until([&] { return viewable(window); });
}

void TestDisplay::unmap(xcb_window_t window) {
  xcb_unmap_window(c(), window);
  sync();
  // Also holds at once for a window that is gone, as viewable() is false without a reply.
  wait_until([&] { return !viewable(window); });
}

void TestDisplay::move(xcb_window_t window, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t height) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  width, height};
  xcb_configure_window(c(), window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  // No wait for the new geometry: a window manager may apply it later or differently, so a test
  // that needs it has to poll window_rect().
  sync();
}

void TestDisplay::activate(xcb_window_t window) {
  // The source is a pager, which the window manager obeys.
  send_to_window_manager(x11, window, x11.atoms.net_active_window, {2, XCB_CURRENT_TIME, 0, 0, 0});
  sync();
  wait_until([&] { return active() == window; });
}

void TestDisplay::add_state(xcb_window_t window, const std::string& state) {
  // Add it; the source is a normal application.
  send_to_window_manager(x11, window, x11.atoms.net_wm_state, {1, atom(state), 0, 1, 0});
  // The request has been sent on, but the manager sets the state in its own time; the caller waits
  // for the effect.
  sync();
}

bool TestDisplay::viewable(xcb_window_t window) const {
  const auto attributes =
      await_reply(c(), xcb_get_window_attributes(c(), window), xcb_get_window_attributes_reply);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<xcb_window_t> TestDisplay::active() const {
  const std::vector<xcb_window_t> active = x11.read_window_ids(root, x11.atoms.net_active_window);
  if (active.empty()) return std::nullopt;
  return active.front();
}

void TestDisplay::sync() const {
  // GetInputFocus is used because it has a reply, and the server handles one connection's requests
  // in order. Without a connection the reply is null, which free accepts.
  std::free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr));
}

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

StartedXvfb start_xvfb(const std::string& number, const std::string& screen,
                       const std::vector<std::string>& extra) {
  // -noreset: a server that resets when its last client leaves refuses
  // the connections made meanwhile (a test's next one, say).
  std::vector<std::string> args{"Xvfb"};
  if (!number.empty()) args.push_back(":" + number);
  for (const char* arg : {"-displayfd", "3", "-screen", "0"}) args.emplace_back(arg);
  args.push_back(screen);
  for (const char* arg : {"-nolisten", "tcp", "-noreset"}) args.emplace_back(arg);
  args.insert(args.end(), extra.begin(), extra.end());
  // These pointers lead into the strings of args, which must not change from here on. The array is
  // built before fork because a child of a threaded process should not allocate memory.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const int pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Descriptor 3 is the one named after -displayfd above, so the server's number arrives in the
    // pipe.
    dup2(fds[1], 3);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("Xvfb", argv.data());
    // Reached only when exec failed. _exit skips the parent's exit handlers and buffered output,
    // and closing the pipe makes the parent read an end of file.
    _exit(127);
  }
  // While the parent held a write end, its read below would never end if the child died.
  close(fds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string ready;
  char ch = 0;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') ready += ch;
  close(fds[0]);
  // The pipe closed without a number. The child is reaped as well, so that no zombie stays; until
  // then its pid cannot be reused, so the signal cannot hit another process.
  if (ready.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error(number.empty() ? "Xvfb did not start" : "Xvfb did not start on :" + number);
  }
  // The caller now owns the process and has to kill it and wait for it.
  return StartedXvfb{pid, ready};
}

BareXServer::BareXServer(const std::string& screen, const std::vector<std::string>& extra) {
  const StartedXvfb started = start_xvfb("", screen, extra);
  pid = started.pid;
  display = ":" + started.number;
}

void BareXServer::stop() {
  // Makes a second call harmless, such as the destructor's after an explicit stop(). The check
  // matters: kill with -1 would signal every process the user may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

BareXServer::~BareXServer() { stop(); }

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

xcb_keycode_t keycode_of(xcb_connection_t* c, std::uint32_t keysym) {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  // The list covers all shift levels, so 'a' and 'A' usually give the same key and Shift is
  // pressed separately. 0 means that no key has the keysym.
  const xcb_keycode_t code = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  return code;
}

void fake_key(xcb_connection_t* c, xcb_keycode_t key, bool press) {
  xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE,
                      0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// With Shift the sequence is Shift down, key down, key up, Shift up, so both key events carry the
// modifier.
void press_key(xcb_connection_t* c, std::uint32_t keysym, bool with_shift) {
  const xcb_keycode_t shift = keycode_of(c, XK_Shift_L);
  const xcb_keycode_t key = keycode_of(c, keysym);
  if (with_shift) fake_key(c, shift, true);
  fake_key(c, key, true);
  fake_key(c, key, false);
  if (with_shift) fake_key(c, shift, false);
}

void fake_click(xcb_connection_t* c, xcb_window_t root, std::int16_t x, std::int16_t y) {
  // Button events happen where the pointer is, so it moves first, to absolute root coordinates;
  // the position in the two button requests is unused.
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
  xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::optional<xcb_window_t> next_button_press(xcb_connection_t* c,
                                              std::chrono::milliseconds timeout) {
  std::optional<xcb_window_t> window;
  wait_until(
      [&] {
        // Empties the queue even after a hit: the first press is kept, and later presses and other
        // events are thrown away.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
          // The mask removes the flag of events sent by a client: 0x84 becomes 4, a button press.
          if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS && !window) {
            window = reinterpret_cast<xcb_button_press_event_t*>(event)->event;
          }
          std::free(event);
        }
        return window.has_value();
      },
      timeout);
  return window;
}

// "ab" gives the six bytes ab\0ab\0.
std::string bytes_of(const std::string& name) { return name + '\0' + name + '\0'; }

std::string card32_bytes(const std::vector<std::uint32_t>& values) {
  // The bytes stay in the machine's own order, as XCB expects format-32 data; two values give 8
  // bytes.
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

std::vector<PropertyForm> property_forms(std::uint8_t right) {
  std::vector<PropertyForm> forms = {{"as written", false, 0}, {"of another type", true, 0}};
  for (const auto& [format, name] : {std::pair<std::uint8_t, const char*>{8, "of format 8"},
                                     {16, "of format 16"},
                                     {32, "of format 32"}}) {
    // Format 0 in the first two forms stands for the right one. property_forms(32) gives four
    // forms: as written, of another type, of format 8 and of format 16.
    if (format != right) forms.push_back({name, false, format});
  }
  return forms;
}

#include <xcb/shape.h>

namespace {
std::vector<xcb_rectangle_t> shape_rectangles(xcb_connection_t* c, xcb_window_t window,
                                              xcb_shape_kind_t kind) {
  const auto reply = await_reply(c, xcb_shape_get_rectangles(c, window, kind),
                                 xcb_shape_get_rectangles_reply);
  // An empty list already means an empty region, so a failed request must not look like one.
  if (!reply) throw std::runtime_error("no shape reply");
  const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
  return {rects, rects + xcb_shape_get_rectangles_rectangles_length(reply.get())};
}
}  // namespace

std::vector<xcb_rectangle_t> input_shape(xcb_connection_t* c, xcb_window_t window) {
  return shape_rectangles(c, window, XCB_SHAPE_SK_INPUT);
}

std::vector<xcb_rectangle_t> bounding_shape(xcb_connection_t* c, xcb_window_t window) {
  return shape_rectangles(c, window, XCB_SHAPE_SK_BOUNDING);
}

bool bounding_shaped(xcb_connection_t* c, xcb_window_t window) {
  const auto reply = await_reply(c, xcb_shape_query_extents(c, window),
                                 xcb_shape_query_extents_reply);
  // Asked separately because bounding_shape() returns a rectangle for an unshaped window too. A
  // failed request counts as unshaped.
  return reply && reply->bounding_shaped != 0;
}

xcb_window_t parent_of(xcb_connection_t* c, xcb_window_t window) {
  const auto tree = await_reply(c, xcb_query_tree(c, window), xcb_query_tree_reply);
  // XCB_NONE stands both for the root, which has no parent, and for a window that is gone.
  return tree ? tree->parent : XCB_NONE;
}

std::vector<xcb_window_t> children_of(xcb_connection_t* c, xcb_window_t window) {
  const auto tree = await_reply(c, xcb_query_tree(c, window), xcb_query_tree_reply);
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

xcb_window_t top_level_of(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  // Climbs until the parent is the root: for a client in a frame, the first round moves to the
  // frame and the second returns it. After 8 levels the ancestor reached is returned as it is.
  for (int i = 0; i < 8; ++i) {
    const xcb_window_t parent = parent_of(c, window);
    if (parent == XCB_NONE || parent == root) return window;
    window = parent;
  }
  return window;
}

std::optional<xcb_window_t> find_overlay_window(const X11& x11, xcb_connection_t* c, int pid) {
  // The length 21 includes the NUL after the 20 letters, so the instance name must match whole and
  // a longer name with this beginning does not.
  const std::string overlay_class("the-tarnwick-overlay\0", 21);
  std::vector<xcb_window_t> pending = children_of(c, x11.root);
  // Breadth first: children are appended while the loop runs, hence the index instead of an
  // iterator. The bound of 4096 windows limits the round trips on a crowded display.
  for (std::size_t i = 0; i < pending.size() && i < 4096; ++i) {
    const xcb_window_t w = pending[i];
    const std::vector<std::uint32_t> owner = x11.read_cardinals(w, x11.atoms.net_wm_pid);
    if (!owner.empty() && owner[0] == static_cast<std::uint32_t>(pid) &&
        x11.read_text(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).starts_with(overlay_class)) {
      const auto attributes =
          await_reply(c, xcb_get_window_attributes(c, w), xcb_get_window_attributes_reply);
      // A match that is not viewable does not end the search; another window of the process may
      // be.
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return w;
    }
    for (const xcb_window_t child : children_of(c, w)) pending.push_back(child);
  }
  return std::nullopt;
}

std::optional<PixelRect> window_rect(const X11& x11, xcb_window_t window) {
  xcb_connection_t* c = x11.c();
  const auto geometry = await_reply(c, xcb_get_geometry(c, window), xcb_get_geometry_reply);
  if (!geometry) return std::nullopt;
  // GetGeometry gives a position relative to the parent, so the origin is translated instead: a
  // client at (4, 24) in a borderless frame at (100, 100) is at (104, 124). The window can vanish
  // between the two requests, so each reply is checked.
  const auto origin =
      await_reply(c, xcb_translate_coordinates(c, window, x11.root, 0, 0), xcb_translate_coordinates_reply);
  if (!origin) return std::nullopt;
  return PixelRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}
