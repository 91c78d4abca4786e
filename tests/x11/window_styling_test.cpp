// Styling and pass-through of a real window under openbox.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include "overlay_x11/passthrough.hpp"
#include "overlay_x11/window_styling.hpp"
#include "platform_linux/x11.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

// Hands out the calling thread's X11 connection, the one the styling calls run on, while each
// TestDisplay has a connection of its own for creating windows and watching them. The throw turns
// a null pointer into a failed test instead of a dereference.
X11& connection() {
  X11* x11 = thread_x11();
  if (x11 == nullptr) throw std::runtime_error("no X11 connection");
  return *x11;
}

// Requests of the thread's connection are processed before this returns.
void sync_thread_x11() {
  // A round trip does this: the server handles one connection's requests in order, so the reply to
  // this cheap query comes after everything sent before it. The X server promises no such order
  // between two connections, so a test that reads through TestDisplay needs this first. The reply
  // is dropped; free also accepts null if none came.
  xcb_connection_t* c = connection().c();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

// Three calls on one window, each with a different rectangle, so that a later check can't pass on
// what an earlier call left behind.
TEST(WindowStyling, MapsPlacesAndMarksTheWindow) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t own = display.create({.wm_class = bytes_of("overlay"), .map = false});
  X11& x11 = connection();

  ASSERT_TRUE(apply_overlay_styles(connection(), own, true, PixelRect{150, 120, 640, 480}));
  // Polled, because the window manager carries out mapping, placing and state changes in its own
  // time, after the call has returned.
  ASSERT_TRUE(wait_until([&] { return display.viewable(own); }));
  EXPECT_TRUE(wait_until([&] { return window_rect(x11, own) == PixelRect{150, 120, 640, 480}; }))
      << "at " << window_rect(x11, own)->x << "," << window_rect(x11, own)->y;
  // The property is read afresh on every poll, and all three states must be present in the same
  // reading.
  EXPECT_TRUE(wait_until([&] {
    const std::vector<std::uint32_t> state = x11.read_card32(own, x11.atoms.net_wm_state, XCB_ATOM_ATOM);
    const auto has = [&](xcb_atom_t a) { return std::ranges::find(state, a) != state.end(); };
    return has(x11.atoms.net_wm_state_above) && has(x11.atoms.net_wm_state_skip_taskbar) &&
           has(x11.atoms.net_wm_state_skip_pager);
  }));

  // Width 0 and a negative height become 1.
  ASSERT_TRUE(apply_overlay_styles(connection(), own, true, PixelRect{10, 20, 0, -5}));
  // X11 refuses a window with a zero width or height, hence the clamp to 1. The empty result is
  // ruled out before the size is read.
  EXPECT_TRUE(wait_until([&] {
    const auto r = window_rect(x11, own);
    return r && r->width == 1 && r->height == 1;
  }));

  // Unchanged calls still map and place the window again.
  display.unmap(own);
  ASSERT_TRUE(apply_overlay_styles(connection(), own, false, PixelRect{300, 200, 700, 500}));
  EXPECT_TRUE(wait_until([&] { return display.viewable(own); }));
  EXPECT_TRUE(wait_until([&] { return window_rect(x11, own) == PixelRect{300, 200, 700, 500}; }));
}

// The two connections take turns here: TestDisplay writes the hints, the thread's connection
// changes them and reads them back.
TEST(WindowStyling, InputHintIsSetAndRestoredKeepingOtherHints) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t own = display.create({.map = false});
  const std::uint32_t glfw_hints[9] = {2, 0, 1, 0, 0, 0, 0, 0, 0};  // StateHint, NormalState
  display.set_property(own, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, glfw_hints);
  // The hints must have reached the server before the other connection looks for them; otherwise
  // set_input_hint could find none and there would be nothing to keep.
  display.sync();
  X11& x11 = connection();
  ASSERT_TRUE(set_input_hint(connection(), own, false));
  sync_thread_x11();
  // The first word holds the flags: 2 (StateHint) gains 1 (InputHint) and becomes 3. The second
  // word is the input value, here 0, and the third keeps NormalState.
  EXPECT_EQ(x11.read_card32(own, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS),
            (std::vector<std::uint32_t>{3, 0, 1, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(set_input_hint(connection(), own, true));
  sync_thread_x11();
  // Restoring changes only the input value to 1; the flag stays set, so the hint remains explicit.
  EXPECT_EQ(x11.read_card32(own, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS),
            (std::vector<std::uint32_t>{3, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(window_viewable(connection(), own));
  display.map(own);
  // Checked once without polling, so this relies on the window being viewable by the time
  // display.map returns.
  EXPECT_TRUE(window_viewable(connection(), own));
}

// Hints of another type or format are not the window's hints: the input
// hint is then written alone instead of over them.
TEST(WindowStyling, InputHintKeepsOnlyWellFormedHints) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  X11& x11 = connection();
  const std::string glfw_hints = card32_bytes({2, 0, 1, 0, 0, 0, 0, 0, 0});  // StateHint, NormalState
  const std::vector<std::uint32_t> over_them = {3, 0, 1, 0, 0, 0, 0, 0, 0};
  // Only the InputHint flag and input 0: the StateHint flag and the NormalState word are gone with
  // the rest.
  const std::vector<std::uint32_t> alone = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  // The same bytes are stored each time under another type or format, on a fresh window so that no
  // form sees the hints written for the one before.
  for (const PropertyForm& form : property_forms(32)) {
    SCOPED_TRACE(form.name);
    const xcb_window_t own = display.create({.map = false});
    display.set_bytes(own, XCB_ATOM_WM_HINTS, form.type_for(XCB_ATOM_WM_HINTS, XCB_ATOM_CARDINAL),
                      form.format_for(32), glfw_hints);
    ASSERT_TRUE(set_input_hint(connection(), own, false));
    sync_thread_x11();
    EXPECT_EQ(x11.read_card32(own, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS),
              form.well_formed() ? over_them : alone);
    display.destroy(own);
  }
}

// Both windows cover the same rectangle, so a click at 400, 300 lies inside both, and only
// stacking and input shape decide which one gets it. Each selects button presses, so the window
// named in the event tells who was hit.
TEST(WindowStyling, PassThroughShapeAndClicks) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t game = display.create({.wm_class = bytes_of("theisle"), .x = 100, .y = 100,
                                            .event_mask = XCB_EVENT_MASK_BUTTON_PRESS});
  const xcb_window_t own = display.create({.wm_class = bytes_of("overlay"), .x = 100, .y = 100,
                                           .event_mask = XCB_EVENT_MASK_BUTTON_PRESS});
  display.move(game, 100, 100, 800, 600);
  display.move(own, 100, 100, 800, 600);
  xcb_configure_window(display.c(), own, XCB_CONFIG_WINDOW_STACK_MODE,
                       std::array<std::uint32_t, 1>{XCB_STACK_MODE_ABOVE}.data());
  display.sync();
  // The parent is asked for below, so the window manager has to be done with the window first.
  ASSERT_TRUE(wait_until([&] { return window_rect(connection(), own) == PixelRect{100, 100, 800, 600}; }));

  // openbox copies the client's input shape to its frame when told of a change.
  const auto frame = await_reply(display.c(), xcb_query_tree(display.c(), own), xcb_query_tree_reply);
  ASSERT_TRUE(frame);
  const xcb_window_t frame_window = frame->parent;
  const auto game_tree =
      await_reply(display.c(), xcb_query_tree(display.c(), game), xcb_query_tree_reply);
  ASSERT_TRUE(game_tree);
  const xcb_window_t game_frame = game_tree->parent;

  ASSERT_TRUE(set_mouse_passthrough(connection(), own, true));
  sync_thread_x11();
  EXPECT_TRUE(input_shape(display.c(), own).empty());
  // The client's own shape is settled by the sync above, but openbox updates the frame later. The
  // click must wait for that: a frame that still takes input would catch it before the game.
  ASSERT_TRUE(wait_until([&] { return input_shape(display.c(), frame_window).empty(); }));
  fake_click(display.c(), display.root, 400, 300);
  EXPECT_EQ(next_button_press(display.c(), std::chrono::seconds(3)), game);

  // openbox raised the clicked game: put the overlay back on top.
  ASSERT_TRUE(apply_overlay_styles(connection(), own, false, PixelRect{100, 100, 800, 600}));
  // The server lists children from bottom to top, so a later position means higher up. The root's
  // children are the frames, not the clients, hence the comparison of frame windows.
  ASSERT_TRUE(wait_until([&] {
    const auto tree = await_reply(display.c(), xcb_query_tree(display.c(), display.root),
                                  xcb_query_tree_reply);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> order(children,
                                          children + xcb_query_tree_children_length(tree.get()));
    const auto own_at = std::ranges::find(order, frame_window);
    const auto game_at = std::ranges::find(order, game_frame);
    return own_at != order.end() && game_at != order.end() && own_at > game_at;
  }));
  ASSERT_TRUE(set_mouse_passthrough(connection(), own, false));
  sync_thread_x11();
  const std::vector<xcb_rectangle_t> full = input_shape(display.c(), own);
  ASSERT_EQ(full.size(), 1u);
  // Input is back over the whole window as a single rectangle, relative to the window's own
  // origin: 0, 0 and not 100, 100.
  EXPECT_EQ(std::tuple(full[0].x, full[0].y, full[0].width, full[0].height),
            std::tuple(0, 0, 800, 600));
  ASSERT_TRUE(wait_until([&] { return !input_shape(display.c(), frame_window).empty(); }));
  fake_click(display.c(), display.root, 400, 300);
  EXPECT_EQ(next_button_press(display.c(), std::chrono::seconds(3)), own);
}

// A server that goes away under the overlay window's connection: styling
// fails, and keeps failing without a crash.
TEST(WindowStyling, DeadConnectionFails) {
  BareXServer server;
  // The thread is joined at once, so the server it captures by reference outlives it. A failing
  // ASSERT leaves only the lambda.
  std::thread([&] {
    ScopedEnv to_bare("DISPLAY", server.display);
    auto own_connection = X11::open();
    ASSERT_TRUE(own_connection) << own_connection.error();
    const xcb_window_t own = [&] {
      TestDisplay bare;
      const xcb_window_t w = bare.create({.map = false});
      bare.created.clear();  // keep it past this connection
      return w;
    }();
    EXPECT_FALSE(window_viewable(*own_connection, own));
    // Succeeds while the server runs, so the failures below come from losing it and not from the
    // window or the arguments.
    EXPECT_TRUE(apply_overlay_styles(*own_connection, own, true, PixelRect{0, 0, 100, 100}));
    server.stop();
    EXPECT_FALSE(apply_overlay_styles(*own_connection, own, true, PixelRect{0, 0, 100, 100}));
    // The second call starts on a connection already known to be broken, and takes the other value
    // of the flag.
    EXPECT_FALSE(apply_overlay_styles(*own_connection, own, false, PixelRect{0, 0, 100, 100}));
    EXPECT_FALSE(window_viewable(*own_connection, own));
  }).join();
}
