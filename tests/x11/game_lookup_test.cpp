// The game window lookup against real windows on the private Xvfb with openbox.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform_linux/game_target.hpp"
#include "platform_linux/x11.hpp"
#include "support/child_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

X11& connection() {
  X11* x11 = thread_x11();
  if (x11 == nullptr) throw std::runtime_error("no X11 connection");
  return *x11;
}

std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

// A child process whose command line carries the given word.
ChildGuard start_child_named(const char* word) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", word, "30", static_cast<char*>(nullptr));  // argv[0] carries the word
    _exit(127);
  }
  ChildGuard child(pid);
  // Wait until exec has replaced the command line.
  wait_until([&] {
    return file_text("/proc/" + std::to_string(pid) + "/cmdline").find(word) != std::string::npos;
  });
  return child;
}

}  // namespace

TEST(GameLookup, MatchesByClassNamesCommandLineAndPattern) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  ScopedEnv no_pattern("OVERLAY_GAME_MATCH", std::nullopt);
  const ChildGuard game_process = start_child_named("Z:/Games/TheIsle-Shipping.exe");
  const ChildGuard other_process = start_child_named("other-game.exe");

  struct Case {
    const char* name;
    WindowSpec spec;
    std::optional<std::string> pattern;
    bool found;
  };
  const Case cases[] = {
      {"class mixed case", {.wm_class = bytes("TheIsleClient\0TheIsle\0", 22)}, {}, true},
      {"net_wm_name", {.net_wm_name = "window of theisle"}, {}, true},
      {"wm_name", {.wm_name = "THEISLE launcher"}, {}, true},
      {"name with a space", {.net_wm_name = "The Isle", .wm_name = "The Isle"}, {}, false},
      {"command line", {.pid = static_cast<std::uint32_t>(game_process.pid())}, {}, true},
      {"other command line", {.pid = static_cast<std::uint32_t>(other_process.pid())}, {}, false},
      {"unreadable /proc entry", {.pid = 0x7ffffffe}, {}, false},
      {"custom pattern", {.wm_class = bytes("theisle\0Game\0", 13)}, "ISLE", true},
      {"custom pattern misses", {.wm_class = bytes("steam\0Steam\0", 12)}, "ISLE", false},
      // An empty pattern is in every window's names: the first viewable
      // window is the game's (it was taken for "theisle" before).
      {"empty pattern takes any window", {.wm_class = bytes("steam\0Steam\0", 12)}, "", true},
      {"empty pattern takes a window without names", {}, "", true},
      {"empty pattern never takes this program's window",
       {.wm_class = bytes("steam\0Steam\0", 12), .pid = static_cast<std::uint32_t>(::getpid())}, "", false},
      // A window of a process running this program (here the test itself)
      // is the overlay's, whatever it is called.
      {"a window of this program", {.wm_class = bytes("TheIsle\0TheIsle\0", 16),
                                    .pid = static_cast<std::uint32_t>(::getpid())}, {}, false},
      {"unmapped", {.wm_class = bytes("theisle\0TheIsle\0", 16), .map = false}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedEnv> pattern;
    if (c.pattern) pattern.emplace("OVERLAY_GAME_MATCH", *c.pattern);
    const xcb_window_t w = display.create(c.spec);
    const std::optional<xcb_window_t> found = find_game(connection(), 0);
    EXPECT_EQ(found.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(found, w);
    }
    display.destroy(w);
  }
}

TEST(GameLookup, SkipsExcludedUnmappedAndIconifiedWhateverThePattern) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t unmapped =
      display.create({.wm_class = bytes("theisle\0TheIsle\0", 16), .map = false});
  const xcb_window_t own = display.create({.wm_class = bytes("overlay\0TheIsle\0", 16)});
  const xcb_window_t iconified = display.create({.wm_class = bytes("theisle\0TheIsle\0", 16)});
  // ICCCM iconify request: the window manager unmaps the window.
  xcb_client_message_event_t iconify{};
  iconify.response_type = XCB_CLIENT_MESSAGE;
  iconify.format = 32;
  iconify.window = iconified;
  iconify.type = display.atom("WM_CHANGE_STATE");
  iconify.data.data32[0] = 3;  // IconicState
  xcb_send_event(display.c(), 0, display.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&iconify));
  display.sync();
  ASSERT_TRUE(wait_until([&] { return !display.viewable(iconified); }));
  const xcb_window_t game = display.create({.wm_class = bytes("TheIsle\0TheIsle\0", 16)});

  {
    ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
    // Neither the unmapped nor the iconified match, both created before it.
    EXPECT_EQ(find_game(connection(), own), game) << "unmapped " << unmapped << ", iconified " << iconified;
    EXPECT_EQ(find_game(connection(), 0), own);
  }
  {
    ScopedEnv pattern("OVERLAY_GAME_MATCH", "");
    EXPECT_EQ(find_game(connection(), own), game);
    EXPECT_EQ(find_game(connection(), 0), own);
  }
}

TEST(GameLookup, RectangleFollowsTheGameAndFallsBackToTheScreen) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
  const PixelRect whole{0, 0, display.width, display.height};

  auto none = game_target(thread_link(), 0);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->game_found);
  EXPECT_EQ(none->rect, whole);

  const xcb_window_t game = display.create(
      {.wm_class = bytes("theisle\0TheIsle\0", 16), .x = 200, .y = 150, .width = 1024, .height = 700});
  display.move(game, 240, 130, 1000, 720);
  ASSERT_TRUE(wait_until([&] {
    return window_rect(connection(), game) == PixelRect{240, 130, 1000, 720};
  }));
  auto target = game_target(thread_link(), 0);
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->game_found);
  EXPECT_EQ(target->rect, (PixelRect{240, 130, 1000, 720}));

  // Exactly the threshold is "small": the whole screen.
  display.move(game, 240, 130, 321, 240);
  ASSERT_TRUE(wait_until([&] { return window_rect(connection(), game)->height == 240; }));
  target = game_target(thread_link(), 0);
  EXPECT_TRUE(target->game_found);
  EXPECT_EQ(target->rect, whole);

  // A window far larger than the screen (the window manager may place it
  // anywhere): cut to the screen, so the overlay's framebuffer never grows
  // past it.
  display.move(game, 100, 80, 32767, 32767);
  ASSERT_TRUE(wait_until([&] { return window_rect(connection(), game)->width == 32767; }));
  const PixelRect huge = *window_rect(connection(), game);
  const int left = std::max(huge.x, 0);
  const int top = std::max(huge.y, 0);
  target = game_target(thread_link(), 0);
  EXPECT_EQ(target->rect, (PixelRect{left, top, std::min(huge.x + 32767, int(display.width)) - left,
                                     std::min(huge.y + 32767, int(display.height)) - top}))
      << "window at " << huge.x << "," << huge.y;

  // Minimised (hidden in _NET_WM_STATE) while still viewable: the whole screen.
  display.move(game, 240, 130, 1000, 720);
  ASSERT_TRUE(wait_until([&] { return window_rect(connection(), game)->width == 1000; }));
  display.set_card32(game, "_NET_WM_STATE", "ATOM", {display.atom("_NET_WM_STATE_HIDDEN")});
  target = game_target(thread_link(), 0);
  EXPECT_TRUE(target->game_found);
  EXPECT_EQ(target->rect, whole);
}

TEST(GameLookup, FocusRules) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
  const xcb_window_t own = display.create({.wm_class = bytes("overlay\0Overlay\0", 16)});
  const xcb_window_t other = display.create({.wm_class = bytes("xterm\0XTerm\0", 12), .pid = 111});

  // No game: focused only while the overlay is active.
  display.activate(other);
  EXPECT_FALSE(game_target(thread_link(), own)->focused);
  display.activate(own);
  EXPECT_FALSE(game_target(thread_link(), own)->game_found);
  EXPECT_TRUE(game_target(thread_link(), own)->focused);

  const xcb_window_t game = display.create({.wm_class = bytes("theisle\0TheIsle\0", 16), .pid = 222});
  const xcb_window_t dialog =
      display.create({.wm_class = bytes("dialog\0Dialog\0", 14), .pid = 222, .width = 400});
  struct Case {
    const char* name;
    xcb_window_t active;
    bool focused;
  };
  for (const Case& c : {Case{"game", game, true}, Case{"overlay itself", own, true},
                        Case{"window of the game's process", dialog, true},
                        Case{"another program", other, false}}) {
    SCOPED_TRACE(c.name);
    display.activate(c.active);
    const auto target = game_target(thread_link(), own);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->game_found);
    EXPECT_EQ(target->focused, c.focused);
  }
}

// The lookup reads the pids of the windows it searches and asks again only
// for what the search did not read: the focus by process must not depend on
// where the active window stands in the client list, nor on whether its pid
// is its own or an ancestor's.
TEST(GameLookup, FocusByProcessWhereverTheActiveWindowIsListed) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
  const xcb_window_t own = display.create({.wm_class = bytes("overlay\0Overlay\0", 16)});
  const xcb_window_t before_same = display.create({.wm_class = bytes("tool\0Tool\0", 10), .pid = 333});
  const xcb_window_t before_other = display.create({.wm_class = bytes("term\0Term\0", 10), .pid = 444});
  const xcb_window_t before_none = display.create({.wm_class = bytes("bare\0Bare\0", 10)});
  const xcb_window_t game = display.create({.wm_class = bytes("theisle\0TheIsle\0", 16), .pid = 333});
  const xcb_window_t after_same = display.create({.wm_class = bytes("chat\0Chat\0", 10), .pid = 333});
  const xcb_window_t after_other = display.create({.wm_class = bytes("web\0Web\0", 8), .pid = 555});
  struct Case {
    const char* name;
    xcb_window_t active;
    bool focused;
  };
  for (const Case& c : {Case{"same process, listed before the game", before_same, true},
                        Case{"other process, listed before the game", before_other, false},
                        Case{"no pid, listed before the game", before_none, false},
                        Case{"same process, listed after the game", after_same, true},
                        Case{"other process, listed after the game", after_other, false},
                        Case{"the game", game, true}}) {
    SCOPED_TRACE(c.name);
    display.activate(c.active);
    const auto target = game_target(thread_link(), own);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->window, game);
    EXPECT_EQ(target->focused, c.focused);
  }
}

// Without a window manager the focus can sit on a window that is no client:
// its pid is then found on an ancestor, for the game's as for another program.
TEST(GameLookup, FocusOnAChildWindowFindsItsProcessUpTheTree) {
  BareXServer server;
  std::thread([&] {
    ScopedEnv to_bare("DISPLAY", server.display);
    ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
    TestDisplay bare;
    const xcb_window_t game =
        bare.create({.wm_class = bytes("theisle\0TheIsle\0", 16), .pid = 901, .undecorated = false});
    const xcb_window_t same = bare.create({.pid = 901, .undecorated = false});
    const xcb_window_t other = bare.create({.pid = 902, .undecorated = false});
    struct Case {
      const char* name;
      xcb_window_t top;
      bool focused;
    };
    for (const Case& c : {Case{"child of a window of the game's process", same, true},
                          Case{"child of another program's window", other, false}}) {
      SCOPED_TRACE(c.name);
      const xcb_window_t child = bare.create({.x = 0, .y = 0, .width = 50, .height = 50,
                                              .undecorated = false, .parent = c.top});
      xcb_set_input_focus(bare.c(), XCB_INPUT_FOCUS_NONE, child, XCB_CURRENT_TIME);
      bare.sync();
      const auto target = game_target(thread_link(), 0);
      ASSERT_TRUE(target);
      EXPECT_EQ(target->window, game);
      EXPECT_EQ(target->focused, c.focused);
    }
  }).join();
}

TEST(GameLookup, VanishedWindowsGiveEmptyResults) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t w = display.create({.wm_class = bytes("theisle\0TheIsle\0", 16), .pid = 5});
  X11& x11 = connection();
  EXPECT_EQ(owning_pid(x11, w), 5u);
  display.destroy(w);
  EXPECT_TRUE(x11.read_cardinals(w, x11.atoms.net_wm_pid).empty());
  EXPECT_EQ(x11.read_text(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING), "");
  EXPECT_FALSE(owning_pid(x11, w));
  // The connection survives the error replies.
  EXPECT_EQ(xcb_connection_has_error(x11.c()), 0);
  EXPECT_TRUE(game_target(thread_link(), 0));
}

TEST(GameLookup, OwningPidWalksUpToFiveAncestors) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t top = display.create({.pid = 77, .map = false});
  xcb_window_t parent = top;
  std::vector<xcb_window_t> chain;
  for (int i = 0; i < 6; ++i) {
    parent = display.create({.x = 0, .y = 0, .width = 10, .height = 10, .map = false,
                             .undecorated = false, .parent = parent});
    chain.push_back(parent);
  }
  X11& x11 = connection();
  EXPECT_EQ(owning_pid(x11, chain[4]), 77u);  // itself and five ancestors
  EXPECT_FALSE(owning_pid(x11, chain[5]));    // the pid is six levels up
  EXPECT_FALSE(owning_pid(x11, display.create({.map = false})));  // stops at the root
}

// Without a window manager: the WM_STATE walk, the root's children, and the
// input focus in place of _NET_ACTIVE_WINDOW.
TEST(GameLookup, CandidatePathsAndFocusWithoutWindowManager) {
  BareXServer server;
  std::thread([&] {
    ScopedEnv to_bare("DISPLAY", server.display);
    ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
    TestDisplay bare;
    X11& x11 = connection();
    ASSERT_TRUE(x11.read_window_ids(x11.root, x11.atoms.net_client_list).empty());

    // No WM_STATE anywhere: the root's children, bottom to top.
    const xcb_window_t a = bare.create({.wm_class = bytes("a\0A\0", 4), .undecorated = false});
    const xcb_window_t game =
        bare.create({.wm_class = bytes("theisle\0TheIsle\0", 16), .undecorated = false});
    EXPECT_EQ(candidates(x11), (std::vector<xcb_window_t>{a, game}));

    // Input focus on the root: no active window, so a found game counts as focused.
    xcb_set_input_focus(bare.c(), XCB_INPUT_FOCUS_NONE, bare.root, XCB_CURRENT_TIME);
    bare.sync();
    auto target = game_target(thread_link(), 0);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->game_found);
    EXPECT_TRUE(target->focused);

    // A client inside a frame carries WM_STATE: the walk finds it below the frame.
    const xcb_window_t frame = bare.create({.undecorated = false});
    const xcb_window_t client = bare.create({.wm_class = bytes("client\0C\0", 9), .x = 0, .y = 0,
                                             .undecorated = false, .parent = frame});
    bare.set_card32(client, "WM_STATE", "WM_STATE", {1, 0});
    EXPECT_EQ(candidates(x11), (std::vector<xcb_window_t>{client}));
    target = game_target(thread_link(), 0);
    EXPECT_FALSE(target->game_found);  // the game has no WM_STATE: not a candidate now
    EXPECT_FALSE(target->focused);

    // With no game, the lookup is focused while the overlay's own window is
    // active: the input focus on that window, not on the root, says so.
    EXPECT_FALSE(game_target(thread_link(), a)->focused);
    xcb_set_input_focus(bare.c(), XCB_INPUT_FOCUS_NONE, a, XCB_CURRENT_TIME);
    bare.sync();
    EXPECT_TRUE(game_target(thread_link(), a)->focused);
  }).join();
}

// Each property is checked as the lookup rules read it: a text only when it
// has its type (whatever its format); numbers only in format 32 (whatever
// type the window manager wrote them with); WM_STATE counts whenever it
// exists. A property that fails its check is ignored, as if missing, both by
// the lookup, which reads its replies in batches, and by the readers it
// falls back on (candidates, owning_pid).
// Without a window manager, so the test owns the root's properties.
TEST(GameLookup, PropertiesAreCheckedAsTheLookupReadsThem) {
  BareXServer server;
  const ChildGuard game_process = start_child_named("Z:/Games/TheIsle-Shipping.exe");
  std::thread([&] {
    ScopedEnv to_bare("DISPLAY", server.display);
    ScopedEnv pattern("OVERLAY_GAME_MATCH", std::nullopt);
    TestDisplay bare;
    X11& x11 = connection();
    const X11Atoms& a = x11.atoms;
    // Eight bytes: whole units in every format.
    const std::string game_text = bytes("theisle\0", 8);
    const auto pid = static_cast<std::uint32_t>(game_process.pid());
    const auto window = [&](WindowSpec spec = {}) {
      spec.undecorated = false;
      return bare.create(spec);
    };

    // Writes one property in the form under test; right is its proper type.
    using Write = std::function<void(xcb_window_t, xcb_atom_t property, xcb_atom_t right,
                                     std::string_view bytes)>;
    // What the lookup checks of the property.
    enum class Check { type, format, presence };
    struct Case {
      const char* property;
      std::uint8_t format;
      Check check;
      // Writes the property and tells whether the lookups took it.
      std::function<bool(const Write&)> taken;
    };
    struct Text {
      const char* property;
      xcb_atom_t atom;
      xcb_atom_t type;
    };
    std::vector<Case> cases;
    for (const Text& text : {Text{"WM_CLASS", XCB_ATOM_WM_CLASS, XCB_ATOM_STRING},
                             Text{"_NET_WM_NAME", a.net_wm_name, a.utf8_string},
                             Text{"WM_NAME", XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
      cases.push_back({text.property, 8, Check::type, [&, text](const Write& write) {
                         const xcb_window_t w = window();
                         write(w, text.atom, text.type, game_text);
                         return find_game(x11, 0) == w;
                       }});
    }
    cases.insert(cases.end(), {
        {"_NET_WM_PID", 32, Check::format, [&](const Write& write) {
           const xcb_window_t w = window();
           write(w, a.net_wm_pid, XCB_ATOM_CARDINAL, card32_bytes({pid}));
           const bool by_command_line = find_game(x11, 0) == w;
           EXPECT_EQ(owning_pid(x11, w) == pid, by_command_line);
           return by_command_line;
         }},
        {"_NET_CLIENT_LIST", 32, Check::format, [&](const Write& write) {
           window({.wm_class = game_text});
           const xcb_window_t other = window();
           write(bare.root, a.net_client_list, XCB_ATOM_WINDOW, card32_bytes({other}));
           const bool listed = candidates(x11) == std::vector<xcb_window_t>{other};
           EXPECT_EQ(game_target(thread_link(), 0)->game_found, !listed);  // the game is not listed
           return listed;
         }},
        {"_NET_ACTIVE_WINDOW", 32, Check::format, [&](const Write& write) {
           const xcb_window_t game = window({.wm_class = game_text});
           const xcb_window_t other = window();
           xcb_set_input_focus(bare.c(), XCB_INPUT_FOCUS_NONE, game, XCB_CURRENT_TIME);
           write(bare.root, a.net_active_window, XCB_ATOM_WINDOW, card32_bytes({other}));
           const auto target = game_target(thread_link(), 0);
           EXPECT_TRUE(target->game_found);
           // Taken, the other window is active; else the input focus, on the game.
           return !target->focused;
         }},
        {"_NET_WM_STATE", 32, Check::format, [&](const Write& write) {
           const xcb_window_t game = window({.wm_class = game_text});
           write(game, a.net_wm_state, XCB_ATOM_ATOM, card32_bytes({a.net_wm_state_hidden}));
           const auto target = game_target(thread_link(), 0);
           EXPECT_TRUE(target->game_found);
           // Taken, the game is minimised and the overlay covers the whole
           // screen; else the game's own 800 pixels.
           EXPECT_TRUE(target->rect.width == bare.width || target->rect.width == 800) << target->rect.width;
           return target->rect.width == bare.width;
         }},
        {"WM_STATE", 32, Check::presence, [&](const Write& write) {
           const xcb_window_t frame = window();
           const xcb_window_t client = window({.x = 0, .y = 0, .parent = frame});
           write(client, a.wm_state, a.wm_state, card32_bytes({1, 0}));
           return candidates(x11) == std::vector<xcb_window_t>{client};
         }},
    });
    for (const Case& c : cases) {
      for (const PropertyForm& form : property_forms(c.format)) {
        SCOPED_TRACE(std::string(c.property) + " " + form.name);
        const Write write = [&](xcb_window_t w, xcb_atom_t property, xcb_atom_t right,
                                std::string_view bytes) {
          // A text of the other text type; numbers as CARDINAL, or STRING.
          xcb_atom_t other = XCB_ATOM_CARDINAL;
          if (right == XCB_ATOM_STRING) other = a.utf8_string;
          if (right == a.utf8_string || right == XCB_ATOM_CARDINAL) other = XCB_ATOM_STRING;
          bare.set_bytes(w, property, form.type_for(right, other), form.format_for(c.format), bytes);
        };
        const bool expected = c.check == Check::presence ||
                              (c.check == Check::type ? !form.other_type : form.format == 0);
        EXPECT_EQ(c.taken(write), expected);
        // The root's lists first: a destroyed window waits to leave the client list.
        xcb_delete_property(bare.c(), bare.root, a.net_client_list);
        xcb_delete_property(bare.c(), bare.root, a.net_active_window);
        for (const xcb_window_t w : std::vector(bare.created)) bare.destroy(w);
      }
    }
  }).join();
}

// A server that goes away: lookups give nothing rather than crash, and a
// connection is attempted on every call.
TEST(GameLookup, NoServerGivesNothing) {
  std::thread([] {
    ScopedEnv nowhere("DISPLAY", ":59999");
    EXPECT_FALSE(game_target(thread_link(), 0));
    EXPECT_FALSE(game_target(thread_link(), 0));
    EXPECT_EQ(thread_x11(), nullptr);
  }).join();
}
