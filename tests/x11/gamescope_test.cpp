// gamescope's servers told apart from plain ones by their roots, and its
// server 0 found among the local X sockets, on Xvfb servers dressed as
// gamescope's (no gamescope runs here).
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform_linux/gamescope.hpp"
#include "platform_linux/x11.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

const std::filesystem::path socket_dir = "/tmp/.X11-unix";

// What gamescope puts on a server's root; each part may be left out.
struct RootDress {
  std::optional<std::uint32_t> index;
  std::optional<std::uint32_t> pid;
  std::string manager_name = "steamcompmgr";  // empty: no _NET_SUPPORTING_WM_CHECK
};

void dress(TestDisplay& display, const RootDress& d) {
  if (d.index) display.set_card32(display.root, "GAMESCOPE_XWAYLAND_SERVER_ID", "CARDINAL", {*d.index});
  if (d.pid) display.set_card32(display.root, "GAMESCOPE_PID", "CARDINAL", {*d.pid});
  if (!d.manager_name.empty()) {
    const xcb_window_t check = display.create({.net_wm_name = d.manager_name, .map = false});
    display.set_card32(display.root, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    display.set_card32(check, "_NET_SUPPORTING_WM_CHECK", "WINDOW", {check});
    display.created.clear();  // kept for the server's life
  }
  display.sync();
}

// "X5" for ":5".
std::string socket_name(const std::string& display) {
  std::string name = display;
  name.front() = 'X';
  return name;
}

std::optional<GamescopeServer> seen_on(const std::string& display) {
  auto x11 = X11::open(display);
  if (!x11) throw std::runtime_error(x11.error());
  return gamescope_server(*x11);
}

}  // namespace

TEST(Gamescope, OnlyARootWithAllThreeMarksIsGamescopes) {
  struct Case {
    const char* name;
    RootDress dress;
    std::optional<GamescopeServer> seen;
  };
  for (const Case& c : {
           Case{"all three", {7, 4242}, GamescopeServer{7, 4242}},
           Case{"server 0", {0, 4242}, GamescopeServer{0, 4242}},
           Case{"no pid", {1, std::nullopt}, std::nullopt},
           Case{"no index", {std::nullopt, 4242}, std::nullopt},
           Case{"another window manager", {1, 4242, "openbox"}, std::nullopt},
           Case{"no window manager check", {1, 4242, ""}, std::nullopt},
           Case{"plain", {std::nullopt, std::nullopt, ""}, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    BareXServer server;
    std::thread([&] {
      ScopedEnv to_bare("DISPLAY", server.display);
      TestDisplay bare;
      dress(bare, c.dress);
      EXPECT_EQ(seen_on(server.display), c.seen);
    }).join();
  }
}

// Server 0 of the game's gamescope is found past a server of another
// gamescope, a plain server, the game's own server and a socket whose
// listener never answers.
TEST(Gamescope, ServerZeroIsFoundAmongTheLocalSockets) {
  BareXServer decoy;  // started first: its number comes before the others'
  BareXServer plain;
  BareXServer zero;
  BareXServer game;
  // Their window manager checks live as long as the connections that made them.
  std::vector<std::unique_ptr<TestDisplay>> dressed;
  std::thread([&] {
    for (const auto& [display, d] : {std::pair{decoy.display, RootDress{0, 777}},
                                     std::pair{zero.display, RootDress{0, 4242}},
                                     std::pair{game.display, RootDress{1, 4242}}}) {
      ScopedEnv to("DISPLAY", display);
      dressed.push_back(std::make_unique<TestDisplay>());
      dress(*dressed.back(), d);
    }
  }).join();

  // The same sockets seen from a folder of the test's own, with one more
  // that accepts connections and never says a word.
  TempDir dir;
  for (const std::string& display : {decoy.display, plain.display, zero.display, game.display}) {
    const std::string name = socket_name(display);
    std::filesystem::create_symlink(socket_dir / name, dir.path / name);
  }
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A number none of the servers has; the searches that find nothing pass it too.
  int highest = 0;
  for (const std::string& display : {decoy.display, plain.display, zero.display, game.display}) {
    highest = std::max(highest, std::stoi(display.substr(1)));
  }
  const std::string silent_display = fmt::format(":{}", highest + 1000);
  const std::filesystem::path silent_socket = dir.path / socket_name(silent_display);
  const std::string silent_path = silent_socket.string();
  ASSERT_LT(silent_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, silent_path.c_str(), silent_path.size() + 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(silent, 4), 0);

  EXPECT_EQ(local_displays(dir.path).back(), silent_display);

  const SearchLimits limits{.per_socket = std::chrono::milliseconds(200), .whole = std::chrono::seconds(30)};
  const ServerZeroSearch found = find_server_zero(4242, game.display, dir.path, limits);
  EXPECT_EQ(found.display, zero.display);
  EXPECT_EQ(found.lines, std::vector<std::string>{});
  EXPECT_EQ(find_server_zero(777, game.display, dir.path, limits).display, decoy.display);
  EXPECT_EQ(find_server_zero(4242, zero.display, dir.path, limits).display, std::nullopt);
  const ServerZeroSearch none = find_server_zero(5, game.display, dir.path, limits);
  EXPECT_EQ(none.display, std::nullopt);
  EXPECT_EQ(none.lines, std::vector<std::string>{"[overlay] looking for gamescope's server 0: no answer within 200 ms from " +
                                                 silent_display + "\n"});
  ::close(silent);
}

// A socket that answers like an X server, run by another user, is never
// taken for one of the player's servers.
TEST(Gamescope, AnotherUsersServerIsNotAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TempDir dir;
  std::filesystem::permissions(dir.path, std::filesystem::perms::all);  // the other user binds there
  const std::filesystem::path path = dir.path / "X7";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user's "X server": says success to whatever it is sent.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
    if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(s, 4) != 0) {
      _exit(1);
    }
    (void)!::write(ready[1], "r", 1);
    for (;;) {
      const int peer = ::accept(s, nullptr, nullptr);
      char request[12];
      if (peer >= 0 && ::read(peer, request, sizeof request) > 0) (void)!::write(peer, "\1", 1);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  EXPECT_TRUE(listening);
  if (listening) {
    // Not asked, so not waited for either.
    const ServerZeroSearch search =
        find_server_zero(0, "", dir.path, {.per_socket = std::chrono::seconds(2), .whole = std::chrono::seconds(30)});
    EXPECT_EQ(search.display, std::nullopt);
    EXPECT_EQ(search.lines, std::vector<std::string>{});
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}
