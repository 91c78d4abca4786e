// The end of the real GUI loop while the other threads keep asking for
// frames: the poller, answered at once by a local service, publishes every
// millisecond, and F1 strokes keep the hotkey thread busy. Nothing may call
// into the toolkit during or after its termination. The sanitizer run
// (ThreadSanitizer) watches this test too.
#include <atomic>
#include <chrono>
#include <thread>

#include <GLFW/glfw3.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/gui_loop.hpp"
#include "service/poller.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

#if defined(__SANITIZE_ADDRESS__)
// As in the program's own sanitizer build: Mesa's software driver, unloaded
// when GLFW terminates, would leave blocks LeakSanitizer can no longer place.
extern "C" int dlclose(void*) { return 0; }
#endif

namespace {

using namespace std::chrono_literals;

TEST(GuiShutdown, NothingCallsIntoTheToolkitAfterItEnds) {
  REQUIRE_X11_DISPLAY();
  TempDir data;
  ScopedEnv appdata("APPDATA", data.path.string());
  std::atomic<int> feeds{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/overlay/me", [&](const httplib::Request&, httplib::Response& res) {
      ++feeds;
      res.set_content(R"({"ok": true, "me": {"name": "Quick"}})", "application/json");
    });
  });

  const SharedHandle shared = make_shared_state();
  std::jthread poller([&](std::stop_token stop) {
    run_poller(*shared, {.feed_url = server.url("/api/overlay/me"), .token = "tok"},
               {.poll_pause = 1ms, .link_retry_pause = 1ms, .request_timeout = 3s}, stop);
  });
  std::atomic<bool> typing{true};
  std::atomic<int> strokes{0};
  // Opened here: libXau, which every connection's set-up calls, keeps the
  // authority file name in a static buffer, so connections are opened on the
  // main thread only (as the program does).
  TestDisplay display;
  std::thread keys([&] {
    const xcb_keycode_t f1 = keycode_of(display.c(), XK_F1);
    while (typing) {
      fake_key(display.c(), f1, true);
      fake_key(display.c(), f1, false);
      display.sync();
      ++strokes;
      std::this_thread::sleep_for(2ms);
    }
  });

  const auto ran = run_gui({.options = window_options("The Tarnwick Overlay [shutdown]", false),
                            .auto_close = Millis(1500),
                            .shared = shared});
  const int feeds_at_end = feeds;
  const int strokes_at_end = strokes;
  // Both keep asking for frames after the toolkit has ended.
  EXPECT_TRUE(wait_until([&] { return feeds > feeds_at_end + 20 && strokes > strokes_at_end + 20; },
                         5000ms));
  typing = false;
  keys.join();
  poller.request_stop();
  poller.join();

  EXPECT_TRUE(ran) << ran.error().message;
  EXPECT_GT(feeds_at_end, 0);
  // A call after glfwTerminate reports "not initialized" into the error slot
  // that outlives the library's state.
  const char* description = nullptr;
  const int code = glfwGetError(&description);
  EXPECT_NE(code, GLFW_NOT_INITIALIZED) << (description ? description : "");
}

}  // namespace
