// What a connection interns when it opens: the listed atoms, sent together,
// and the screen's compositing manager selection with them.
#include <thread>

#include <gtest/gtest.h>

#include "overlay_x11/window_shape.hpp"
#include "platform_linux/x11.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

// Each reply of the batch lands in its own field: the atoms are those the
// names give when interned one by one.
TEST(X11Connection, AtomsInternedTogetherAreThoseOfTheirNames) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const auto x11 = X11::open();
  ASSERT_TRUE(x11) << x11.error();
#define OVERLAY_EXPECT_ATOM(field, name) EXPECT_EQ(x11->atoms.field, display.atom(name)) << name;
  OVERLAY_X11_ATOMS(OVERLAY_EXPECT_ATOM)
#undef OVERLAY_EXPECT_ATOM
  EXPECT_EQ(x11->atoms.net_wm_cm_selection, display.atom("_NET_WM_CM_S0"));
}

// A compositing manager runs while a client owns the screen's selection.
TEST(X11Connection, CompositorRunsWhileTheScreensSelectionIsOwned) {
  BareXServer server;
  std::thread([&] {
    ScopedEnv to_bare("DISPLAY", server.display);
    TestDisplay bare;
    EXPECT_EQ(compositor_running(*thread_x11()), false);
    const xcb_window_t manager = bare.create({.map = false, .undecorated = false});
    xcb_set_selection_owner(bare.c(), manager, bare.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    bare.sync();
    EXPECT_EQ(compositor_running(*thread_x11()), true);
    bare.destroy(manager);  // its selection goes with it
    EXPECT_EQ(compositor_running(*thread_x11()), false);
  }).join();
}
