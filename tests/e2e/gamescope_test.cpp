// The real overlay started as from a game's launch options under gamescope:
// DISPLAY is the game's server. A stand-in of Xvfb servers dressed as
// gamescope's (server 0, the game's server 1, a server 0 of another
// gamescope, a plain server); no gamescope runs here, so what it paints,
// which overlay wins and where it routes keys stay untested. What the overlay
// draws is read from its window's own pixels on server 0.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <X11/keysym.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/window_layout.hpp"
#include "platform_linux/x11.hpp"
#include "support/child_guard.hpp"
#include "support/launched_overlay.hpp"
#include "support/other_user.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/window_picture.hpp"
#include "support/waiting.hpp"
#include "support/x11_display.hpp"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t game_app_id = 4000;
constexpr std::uint32_t steam_app_id = 769;

// A dressed server, with the connection that keeps its window manager check.
struct StandIn {
  BareXServer server;
  std::unique_ptr<TestDisplay> display;

  StandIn(std::optional<std::uint32_t> index, std::uint32_t pid, const std::string& screen = "1280x1024x24",
          const std::vector<std::string>& extra = {})
      : server(screen, extra) {
    std::thread([&] {
      ScopedEnv to("DISPLAY", server.display);
      display = std::make_unique<TestDisplay>();
    }).join();
    if (!index) return;
    TestDisplay& d = *display;
    d.set_card32(d.root, "GAMESCOPE_XWAYLAND_SERVER_ID", "CARDINAL", {*index});
    d.set_card32(d.root, "GAMESCOPE_PID", "CARDINAL", {pid});
    const xcb_window_t check = d.create({.net_wm_name = "steamcompmgr", .map = false});
    // On the root and, as every EWMH window manager does, on the window itself.
    d.set_card32(d.root, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    d.set_card32(check, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    d.sync();
  }
};

// Watches server 0 as gamescope would: the root's substructure, and the
// properties of every window created on it from its creation on.
struct Server0Watch {
  X11 x11;
  xcb_atom_t flag;
  xcb_atom_t opacity;
  std::vector<std::string> log;  // "map", "unmap", "opacity 0", ... of the first mapped window
  xcb_window_t window = 0;       // the window of ours that was mapped
  // What is known to have been set on a window: read when it began to be
  // watched (true before any event of a request processed after that read),
  // or seen changing since.
  struct Known {
    bool flag_read = false, opacity_read = false;
    std::uint16_t read_at = 0;  // the sequence number of the reading
    bool flag_seen = false, opacity_seen = false;
  };
  std::map<xcb_window_t, Known> known;
  explicit Server0Watch(const std::string& display) : x11(open(display)) {
    flag = intern("GAMESCOPE_EXTERNAL_OVERLAY");
    opacity = intern("_NET_WM_WINDOW_OPACITY");
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x11.c(), x11.root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(x11.c(), xcb_get_input_focus(x11.c()), nullptr));
  }
  static X11 open(const std::string& display) {
    auto x11 = X11::open(display);
    if (!x11) throw std::runtime_error(x11.error());
    return std::move(*x11);
  }
  xcb_atom_t intern(std::string_view name) {
    const std::string_view names[] = {name};
    return intern_atoms(x11.c(), names).value().front();
  }
  std::optional<std::uint32_t> value(xcb_window_t w, xcb_atom_t property) {
    const std::vector<std::uint32_t> values = x11.read_cardinals(w, property);
    if (values.empty()) return std::nullopt;
    return values.front();
  }
  void note(xcb_window_t w, const char* what) {
    if (window == 0 || w != window) return;
    log.push_back(what);
  }
  // Takes events until done holds or the time is up.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      xcb_generic_event_t* event = xcb_poll_for_event(x11.c());
      if (event == nullptr) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{.fd = xcb_get_file_descriptor(x11.c()), .events = POLLIN, .revents = 0};
        ::poll(&p, 1, 50);
        continue;
      }
      take(event);
      std::free(event);
    }
    return true;
  }
  void take(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_CREATE_NOTIFY: {
        const xcb_window_t w = reinterpret_cast<xcb_create_notify_event_t*>(event)->window;
        // From here on every change of its properties is seen; what was set
        // before shows in the reading.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(x11.c(), w, XCB_CW_EVENT_MASK, &mask);
        const PropertyRequest flag_request = request_property(x11.c(), w, flag, XCB_ATOM_CARDINAL);
        const PropertyRequest opacity_request = request_property(x11.c(), w, opacity, XCB_ATOM_CARDINAL);
        Known& k = known[w];
        k.flag_read = !card32_values(property_reply(x11.c(), flag_request)).empty();
        k.opacity_read = !card32_values(property_reply(x11.c(), opacity_request)).empty();
        k.read_at = static_cast<std::uint16_t>(opacity_request.cookie.sequence);
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (window == 0 && known.contains(map->window)) {
          window = map->window;
          const Known& k = known[window];
          // The map came after the reading when the server had processed it first.
          const bool after_read = static_cast<std::int16_t>(map->sequence - k.read_at) >= 0;
          log.push_back(fmt::format("before map: flag {} opacity {}", k.flag_seen || (k.flag_read && after_read),
                                    k.opacity_seen || (k.opacity_read && after_read)));
        }
        note(map->window, "map");
        break;
      }
      case XCB_UNMAP_NOTIFY: note(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window, "unmap"); break;
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
        const bool set = p->state == XCB_PROPERTY_NEW_VALUE;
        if (p->atom == flag && set) known[p->window].flag_seen = true;
        if (p->atom == opacity && set) {
          known[p->window].opacity_seen = true;
          note(p->window, value(p->window, opacity) == 0u ? "opacity 0" : "opacity full");
        }
        break;
      }
      default: break;
    }
  }
};

std::vector<xcb_window_t> viewable_children(TestDisplay& display) {
  std::vector<xcb_window_t> viewable;
  for (const xcb_window_t w : children_of(display.c(), display.root)) {
    const auto attributes = await_reply(display.c(), xcb_get_window_attributes(display.c(), w),
                                        xcb_get_window_attributes_reply);
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) viewable.push_back(w);
  }
  return viewable;
}

// A window's pixels, 32 bits each (depth 32: 0 is nothing drawn, fully
// transparent); nothing for a window without alpha.
std::optional<Picture> window_pixels(const X11& x11, xcb_window_t window, int width, int height) {
  auto picture = capture(x11.c(), window, {0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)});
  if (!picture || picture->depth != 32) return std::nullopt;
  return picture;
}

// The columns [from, to) of the picture hold something drawn.
bool drawn_in_columns(const Picture& picture, int from, int to) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = std::max(from, 0); x < std::min(to, picture.width); ++x) {
      if (picture.at(x, y) != 0) return true;
    }
  }
  return false;
}

// The game's window at the top-left of its server, with the X input focus
// gamescope gives the game it shows.
xcb_window_t show_game(StandIn& game, std::uint16_t width, std::uint16_t height) {
  const xcb_window_t w =
      game.display->create({.wm_class = bytes_of("TheIsle"), .x = 0, .y = 0, .width = width, .height = height});
  xcb_set_input_focus(game.display->c(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  game.display->sync();
  return w;
}

// The overlay's options as from the game's launch options (DISPLAY the game's server).
const std::vector<std::string> overlay_options{"--overlay", "--mock", "--auto-close-ms", "60000"};

// Sockets of our own in the X socket folder that take connections and never
// say a word, numbered past the servers of the tests.
struct SilentSockets {
  std::vector<int> fds;
  std::vector<std::filesystem::path> paths;
  explicit SilentSockets(int count) {
    for (int number = 6000; static_cast<int>(fds.size()) < count && number < 7000; ++number) {
      const std::filesystem::path path = fmt::format("/tmp/.X11-unix/X{}", number);
      if (std::filesystem::exists(fmt::format("/tmp/.X{}-lock", number)) || std::filesystem::exists(path)) continue;
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0) {
        ::close(s);
        continue;  // taken meanwhile
      }
      fds.push_back(s);
      paths.push_back(path);
    }
    if (static_cast<int>(fds.size()) != count) throw std::runtime_error("no room for the silent sockets");
  }
  ~SilentSockets() {
    for (const int fd : fds) ::close(fd);
    for (const auto& path : paths) ::unlink(path.c_str());
  }
  // Someone connected to the i-th (the connection waits to be taken).
  bool contacted(std::size_t i) const {
    pollfd p{.fd = fds[i], .events = POLLIN, .revents = 0};
    return ::poll(&p, 1, 0) == 1;
  }
};

}  // namespace

TEST(Gamescope, TheOverlayIsTheExternalOverlayOnServerZero) {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  StandIn decoy(0, pid + 1);  // a server 0 of another gamescope
  StandIn plain(std::nullopt, 0);
  StandIn zero(0, pid);
  StandIn game(1, pid);
  zero.display->set_card32(zero.display->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {game_app_id});
  zero.display->sync();
  const xcb_window_t game_window = show_game(game, 1280, 720);
  Server0Watch watch(zero.server.display);

  LaunchedOverlay overlay(overlay_options, {{"DISPLAY", game.server.display}});
  std::string& err = overlay.err;
  const auto said = [&](std::string_view text) { return overlay.said(text); };

  // Found past the decoy and the plain server, and said so.
  ASSERT_TRUE(wait_until([&] { return said("the overlay goes on its server 0, " + zero.server.display); }, 20s))
      << err;
  // Mapped on server 0, flagged and opaque before the map.
  ASSERT_TRUE(watch.until([&] { return watch.window != 0; }, 20s)) << (said(""), err);
  ASSERT_FALSE(watch.log.empty());
  EXPECT_EQ(watch.log.front(), "before map: flag true opacity true");
  EXPECT_EQ(watch.value(watch.window, watch.flag), 1u);
  EXPECT_EQ(watch.value(watch.window, watch.opacity), 0xffffffffu);
  // Over the whole of server 0's root, with alpha.
  const PixelRect root{0, 0, watch.x11.screen_width, watch.x11.screen_height};
  EXPECT_TRUE(wait_until([&] { return window_rect(watch.x11, watch.window) == root; }, 30s));
  const auto geometry = await_reply(watch.x11.c(), xcb_get_geometry(watch.x11.c(), watch.window),
                                    xcb_get_geometry_reply);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->depth, 32);
  // Nothing of ours is mapped on the game's server.
  EXPECT_EQ(viewable_children(*game.display), std::vector<xcb_window_t>{game_window});

  // F1 is grabbed on the game's server: another client cannot grab it there.
  TestDisplay& g = *game.display;
  const xcb_keycode_t f1 = keycode_of(g.c(), XK_F1);
  EXPECT_TRUE(wait_until([&] {
    const xcb_void_cookie_t grab =
        xcb_grab_key_checked(g.c(), 1, g.root, 0, f1, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(g.c(), grab);
    const bool refused = error != nullptr && error->error_code == XCB_ACCESS;
    std::free(error);
    if (!refused) xcb_ungrab_key(g.c(), f1, g.root, 0);
    return refused;
  }, 10s));
  // Shift+F1 there says there is no interact mode, once.
  press_key(g.c(), XK_F1, true);
  EXPECT_TRUE(wait_until([&] { return said("[hotkey] Shift+F1: interact mode does not exist under gamescope"); }, 30s))
      << err;

  // Steam's own interface on screen: opacity 0 while mapped, then unmapped;
  // back with the game: opaque, then mapped.
  watch.log.clear();
  zero.display->set_card32(zero.display->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {steam_app_id});
  zero.display->sync();
  ASSERT_TRUE(watch.until([&] { return std::ranges::find(watch.log, "unmap") != watch.log.end(); }, 10s)) << err;
  EXPECT_EQ(watch.log, (std::vector<std::string>{"opacity 0", "unmap"}));
  watch.log.clear();
  zero.display->set_card32(zero.display->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {game_app_id});
  zero.display->sync();
  ASSERT_TRUE(watch.until([&] { return std::ranges::find(watch.log, "map") != watch.log.end(); }, 10s)) << err;
  EXPECT_EQ(watch.log, (std::vector<std::string>{"opacity full", "map"}));
  // One line for the one Shift+F1.
  const std::string no_interact = "[hotkey] Shift+F1: interact mode does not exist under gamescope";
  EXPECT_EQ(err.find(no_interact), err.rfind(no_interact)) << err;
}

// gamescope draws a 4:3 game on a 16:9 output of 1280x720 scaled to 960x720
// and centred (x 160..1120), and its overlay over the whole output: the
// overlay's windows open at their default places inside that picture, and
// nothing of it is drawn over the bars beside it.
TEST(Gamescope, ThePanelsSitInsideTheGamesPicture) {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  StandIn zero(0, pid, "1280x720x24");
  StandIn game(1, pid);
  zero.display->set_card32(zero.display->root, "GAMESCOPE_FOCUSED_APP_GFX", "CARDINAL", {game_app_id});
  zero.display->sync();
  show_game(game, 800, 600);
  Server0Watch watch(zero.server.display);

  LaunchedOverlay overlay(overlay_options, {{"DISPLAY", game.server.display}});
  ASSERT_TRUE(watch.until([&] { return watch.window != 0; }, 20s));
  const PixelRect output{0, 0, 1280, 720};
  ASSERT_TRUE(wait_until([&] { return window_rect(watch.x11, watch.window) == output; }, 30s));

  // Drawn: "My Dino" at its default place from the picture's corner, and
  // "Map". Without a compositor a window just mapped holds what lay under it,
  // opaque everywhere, until its first picture: that picture has the bar's
  // corner clear.
  std::optional<Picture> pixels;
  const bool drawn = wait_until([&] {
    pixels = window_pixels(watch.x11, watch.window, output.width, output.height);
    return pixels && pixels->at(160 + 40, 40) != 0 && pixels->at(160 + 360, 40) != 0 && pixels->at(40, 40) == 0;
  }, 20s);
  ASSERT_TRUE(drawn) << (pixels ? "no picture with the windows where they open and the bar clear"
                                : "the window's pixels cannot be read");
  std::this_thread::sleep_for(500ms);  // the feed's badge and a few frames more
  pixels = window_pixels(watch.x11, watch.window, output.width, output.height);
  ASSERT_TRUE(pixels);
  EXPECT_TRUE(drawn_in_columns(*pixels, 160, 1120));
  EXPECT_FALSE(drawn_in_columns(*pixels, 0, 160)) << "drawn over the bar left of the game's picture";
  EXPECT_FALSE(drawn_in_columns(*pixels, 1120, 1280)) << "drawn over the bar right of the game's picture";

  // The layout kept at the end says where each window went, in points.
  ::kill(overlay.process.pid(), SIGTERM);
  const RunResult ended = overlay.process.wait(15s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  const auto file = overlay.data.path / "The Tarnwick" / "Overlay" / "overlay-layout.ini";
  const auto saved = read_layout_file(file_text(file), true);
  ASSERT_TRUE(saved) << file_text(file);
  const auto place_of = [&](std::string_view title) -> std::optional<WindowPlacement> {
    const auto found = std::ranges::find(*saved, title, &WindowPlacement::title);
    if (found == saved->end()) return std::nullopt;
    return *found;
  };
  const std::pair<std::string_view, Vec2f> defaults[] = {
      {"My Dino", {160 + 12, 12}}, {"Storage", {160 + 12, 300}}, {"Map", {160 + 330, 12}}};
  for (const auto& [title, pos] : defaults) {
    SCOPED_TRACE(title);
    const std::optional<WindowPlacement> place = place_of(title);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->pos.x, pos.x);
    EXPECT_EQ(place->pos.y, pos.y);
    EXPECT_LE(place->pos.x + place->size.x, 1120.0f);
    EXPECT_LE(place->pos.y + place->size.y, 720.0f);
  }
}

// Server 0 listens on its socket file only, and another user holds its
// abstract name, which libxcb (and so the toolkit) tries before the file.
// The overlay sends that user nothing (no connection setup, no cookie, no
// window), is not held by a listener that never answers, and says why it
// runs on the game's server instead.
TEST(Gamescope, AnotherUserHoldingServerZerosAbstractNameGetsNothing) {
  if (!can_make_other_user()) GTEST_SKIP() << "making another user needs root";
  OtherUser intruder;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  // Without its abstract socket Xvfb would take over any number's socket
  // file, so it is given one nobody uses in any way.
  int number = 6900;
  const auto used = [](int n) {
    return std::filesystem::exists(fmt::format("/tmp/.X{}-lock", n)) ||
           std::filesystem::exists(fmt::format("/tmp/.X11-unix/X{}", n)) ||
           file_text("/proc/net/unix").find(fmt::format("@/tmp/.X11-unix/X{}\n", n)) != std::string::npos;
  };
  while (used(number)) ++number;
  StandIn zero(0, pid, "1280x1024x24", {fmt::format(":{}", number), "-nolisten", "local"});
  StandIn game(1, pid);
  const std::string name = "/tmp/.X11-unix/X" + zero.server.display.substr(1);
  ASSERT_EQ(zero.server.display, fmt::format(":{}", number));
  ListenerAsOther squatter(intruder, name, true);

  LaunchedOverlay overlay(overlay_options, {{"DISPLAY", game.server.display}});
  ASSERT_TRUE(wait_until([&] { return overlay.said(fmt::format("another user (uid {}) holds the abstract socket @{}",
                                                               intruder.uid, name)); },
                         20s))
      << overlay.err;
  EXPECT_TRUE(overlay.said("runs on " + game.server.display + " as on a desktop")) << overlay.err;
  // It goes on running, on the game's server.
  EXPECT_TRUE(wait_until([&] { return overlay.said("[hotkey]"); }, 20s)) << overlay.err;
  EXPECT_EQ(squatter.take(), "") << "the other user was sent the connection setup";
  EXPECT_EQ(overlay.err.find("goes on its server 0"), std::string::npos) << overlay.err;
}

// Sixty sockets of the player's own that take connections and never answer
// hold the search for server 0 two seconds at most; the lines say which
// were given up and which were not asked.
TEST(Gamescope, SilentSocketsHoldTheSearchForAFewSecondsAtMost) {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  StandIn game(1, pid);  // and no server 0
  const SilentSockets silent(60);
  LaunchedOverlay overlay(overlay_options, {{"DISPLAY", game.server.display}});
  ASSERT_TRUE(wait_until([&] { return overlay.said("is not among the local X servers"); }, 20s)) << overlay.err;
  // Which were given up depends on how many other servers were asked first.
  EXPECT_TRUE(overlay.said("[overlay] looking for gamescope's server 0: not asked within the 2000 ms the search may take: "))
      << overlay.err;
  EXPECT_TRUE(overlay.said(" more\n")) << overlay.err;
}

// SIGTERM during the search ends the start there: no further line of the
// search, no window, the pid file gone.
TEST(Gamescope, SigtermEndsTheSearch) {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  StandIn game(1, pid);
  const SilentSockets silent(60);
  LaunchedOverlay overlay(overlay_options, {{"DISPLAY", game.server.display}});
  ASSERT_TRUE(wait_until([&] {
    for (std::size_t i = 0; i < silent.fds.size(); ++i) {
      if (silent.contacted(i)) return true;
    }
    return false;
  }, 20s)) << (overlay.said(""), overlay.err);
  ::kill(overlay.process.pid(), SIGTERM);
  const RunResult ended = overlay.process.wait(30s);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.status, 0);
  overlay.said("");
  const std::string err = overlay.err + ended.err;
  EXPECT_EQ(err.find("is not among the local X servers"), std::string::npos) << err;
  EXPECT_EQ(err.find("[hotkey]"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(overlay.runtime.path / "the-tarnwick-overlay.pid"));
}
