// Commands from the command line to the real overlay over a "game" window:
// --toggle hides and shows the windows, --interact takes the mouse, --quit
// ends it; clients that send junk, too much or nothing stall nothing, and
// another user is refused.
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform_linux/x11.hpp"
#include "support/child_guard.hpp"
#include "support/other_user.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/test_windows.hpp"
#include "support/x11_display.hpp"

namespace {

using namespace std::chrono_literals;

// The area the overlay window is cut to (no compositor here: what it drew).
long drawn_area(const TestDisplay& display, xcb_window_t window) {
  long area = 0;
  for (const xcb_rectangle_t& r : bounding_shape(display.c(), window)) area += long{r.width} * r.height;
  return area;
}

bool passes_clicks(const TestDisplay& display, xcb_window_t window) {
  return input_shape(display.c(), window).empty();
}

struct RawClient {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  explicit RawClient(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected = false;
};

// What the overlay answers a request sent by the given user over a
// connection of that user's own.
std::string answer_as(uid_t user, const std::filesystem::path& path, const std::string& request) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(1);
    const RawClient client(path);
    if (!client.connected) ::_exit(1);
    // The refusal may come, and the overlay close, before the request is sent.
    (void)::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[256];
    for (ssize_t n; (n = ::recv(client.fd, buffer, sizeof buffer, 0)) > 0;) {
      (void)!::write(pipe_fds[1], buffer, static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return answer;
}

// The stand-in game's window, placed and given the focus.
xcb_window_t open_active_game(TestDisplay& display) {
  const xcb_window_t game = display.create({.wm_class = bytes_of("TheIsle"), .x = 200, .y = 150,
                                            .width = 1024, .height = 700});
  display.move(game, 200, 150, 1024, 700);
  display.activate(game);
  return game;
}

}  // namespace

TEST(OverlayCommands, TheCommandLineDrivesTheRunningOverlay) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  const xcb_window_t game = open_active_game(display);

  TempDir runtime;
  TempDir data;
  const auto socket_path = runtime.path / "the-tarnwick-overlay.sock";
  {
    // A socket left behind by a run that crashed.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
  }
  const std::map<std::string, std::optional<std::string>> env = {
      {"XDG_RUNTIME_DIR", runtime.path.string()}, {"APPDATA", data.path.string()}, {"OVERLAY_GAME_MATCH", std::nullopt}};
  const auto command = [&](const char* option) {
    return run_binary({.args = {option}, .env = env, .timeout = 10s});
  };
  ChildGuard overlay(start_binary({.args = {"--overlay", "--mock", "--auto-close-ms", "60000"}, .env = env}));
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  std::optional<xcb_window_t> own;
  ASSERT_TRUE(wait_until([&] { return (own = find_overlay_window(*x11, display.c(), overlay.pid())).has_value(); }, 30s));
  // The mock feed's windows are drawn: the window is cut to them (before its
  // first cut it is whole).
  long shown = 0;
  ASSERT_TRUE(wait_until([&] {
    shown = drawn_area(display, *own);
    return shown > 100 * 100 && shown < 1024 * 700;
  }, 10s));

  // --toggle hides the windows and shows them again, while the game has the focus.
  const RunResult hide = command("--toggle");
  EXPECT_EQ(hide.status, 0) << hide.err;
  EXPECT_EQ(hide.err, "");
  EXPECT_TRUE(wait_until([&] { return drawn_area(display, *own) < shown / 10; }, 30s));
  EXPECT_EQ(display.active(), game);

  {
    // Junk, too much and nothing, left open beside the real commands.
    RawClient silent(socket_path);
    RawClient flood(socket_path);
    RawClient junk(socket_path);
    ASSERT_TRUE(silent.connected && flood.connected && junk.connected);
    const std::string lots(100000, 'x');
    (void)::send(flood.fd, lots.data(), lots.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)::send(junk.fd, "\x01\xff toggle\n", 10, MSG_NOSIGNAL);

    const auto started = std::chrono::steady_clock::now();
    const RunResult show = command("--toggle");
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the command waited behind the bad clients";
    EXPECT_TRUE(wait_until([&] { return drawn_area(display, *own) > shown / 2; }, 30s))
        << drawn_area(display, *own) << " of " << shown << ", game active: " << (display.active() == game);
  }

  // Another user is refused, even where the file system would let it in.
  ASSERT_EQ(::chmod(runtime.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socket_path.c_str(), 0666), 0);
  // The program's own client sends nothing to another user's overlay (its
  // runtime folder is not theirs either), so that user's request is made by hand.
  EXPECT_EQ(answer_as(65534, socket_path, "toggle\n"), "error: this overlay takes commands from its own user only\n");
  const RunResult other = run_binary({.args = {"--reuid=65534", "--regid=65534", "--clear-groups", OVERLAY_BINARY, "--toggle"},
                                      .env = env,
                                      .timeout = 10s,
                                      .program = "/usr/bin/setpriv"});
  EXPECT_EQ(other.status, 1) << other.err;
  EXPECT_TRUE(other.err.starts_with("[overlay] XDG_RUNTIME_DIR (" + runtime.path.string() +
                                    ") belongs to another user (uid 0)"))
      << other.err;

  // --interact takes the mouse; the other user's toggle never came through.
  const RunResult interact = command("--interact");
  EXPECT_EQ(interact.status, 0) << interact.err;
  EXPECT_TRUE(wait_until([&] { return !passes_clicks(display, *own); }, 30s));
  EXPECT_GT(drawn_area(display, *own), shown / 2);

  const RunResult quit = command("--quit");
  EXPECT_EQ(quit.status, 0) << quit.err;
  const RunResult ended = overlay.wait(30s);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_FALSE(std::filesystem::exists(socket_path));

  const RunResult none = command("--toggle");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "[overlay] no overlay is running\n");
}

// The keys file, edited by hand: its keys are grabbed and work over the game;
// a line the overlay cannot read is said once, naming the file and the
// value, and that action keeps its default.
TEST(OverlayKeys, KeysFromTheFileWorkAndABadLineIsSaidOnce) {
  REQUIRE_X11_DISPLAY();
  TestDisplay display;
  open_active_game(display);
  TempDir runtime;
  TempDir data;
  const auto keys_file = data.path / "The Tarnwick" / "Overlay" / "overlay-keys.ini";
  std::filesystem::create_directories(keys_file.parent_path());
  write_file(keys_file, "toggle = Ctrl+Nope\ninteract = Alt+F2\n");
  ChildGuard overlay(start_binary({.args = {"--overlay", "--mock", "--auto-close-ms", "60000"},
                                   .env = {{"XDG_RUNTIME_DIR", runtime.path.string()},
                                           {"APPDATA", data.path.string()},
                                           {"OVERLAY_GAME_MATCH", std::nullopt}}}));
  X11* x11 = thread_x11();
  ASSERT_NE(x11, nullptr);
  std::optional<xcb_window_t> own;
  ASSERT_TRUE(wait_until([&] { return (own = find_overlay_window(*x11, display.c(), overlay.pid())).has_value(); }, 30s));
  ASSERT_TRUE(wait_until([&] { return passes_clicks(display, *own); }, 30s));

  // Alt+F2 switches interact mode; Shift+F1 no longer does.
  const auto stroke = [&](std::uint32_t modifier, std::uint32_t key) {
    fake_key(display.c(), keycode_of(display.c(), modifier), true);
    fake_key(display.c(), keycode_of(display.c(), key), true);
    fake_key(display.c(), keycode_of(display.c(), key), false);
    fake_key(display.c(), keycode_of(display.c(), modifier), false);
  };
  stroke(XK_Shift_L, XK_F1);
  stroke(XK_Alt_L, XK_F2);
  EXPECT_TRUE(wait_until([&] { return !passes_clicks(display, *own); }, 30s));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(passes_clicks(display, *own)) << "Shift+F1 still switched";

  ASSERT_EQ(run_binary({.args = {"--quit"}, .env = {{"XDG_RUNTIME_DIR", runtime.path.string()}}}).status, 0);
  const RunResult ended = overlay.wait(30s);
  EXPECT_EQ(ended.status, 0);
  const std::string said = "[keys] " + keys_file.string() +
                           ": cannot read \"Ctrl+Nope\" for toggle: \"Nope\" is not a key name; F1 is kept\n";
  EXPECT_NE(ended.err.find(said), std::string::npos) << ended.err;
  EXPECT_EQ(ended.err.find(said), ended.err.rfind(said)) << "said more than once";
  EXPECT_NE(ended.err.find("[hotkey] F1 registered (id=1)\n"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("[hotkey] Alt+F2 registered (id=2)\n"), std::string::npos) << ended.err;
}

// What stands at the command socket's path other than this user's overlay
// gets no command, and the line says what is there. The runtime folder is
// another user's open one (passed over, so whatever they planted there is
// never reached), or the player's own with another user's socket moved in
// (the listener is asked who it is before anything is sent), or the path
// holds a plain file.
TEST(OverlayCommands, OnlyThisUsersOverlayIsSentACommand) {
  if (!can_make_other_user()) GTEST_SKIP() << "making another user needs root";
  OtherUser intruder;
  constexpr const char* socket_name = "the-tarnwick-overlay.sock";
  TempDir home;
  struct Case {
    const char* name;
    bool shared_runtime;  // the runtime folder is the other user's, open to all
    bool plain_file;      // a regular file at the path instead of a socket
    std::string line;     // {} for the socket's path in the folder used
  };
  const std::vector<Case> cases = {
      {"another user's open runtime folder", true, false, "[overlay] no overlay is running\n"},
      {"another user's socket in the player's folder", false, false,
       "[overlay] {} is served by another user's program (uid " + std::to_string(intruder.uid) +
           "), not by this user's overlay; the command was not sent\n"},
      {"a plain file at the path", false, true, "[overlay] {} is in the way and is not a socket\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir runtime;  // the player's own, 0700
    TempDir shared;
    ASSERT_EQ(::chown(shared.path.c_str(), intruder.uid, intruder.gid), 0);
    ::chmod(shared.path.c_str(), 0777);
    std::optional<ListenerAsOther> listener;
    if (!c.plain_file) listener.emplace(intruder, (shared.path / socket_name).string(), false, "ok\n");
    if (!c.shared_runtime && !c.plain_file) {
      std::filesystem::rename(shared.path / socket_name, runtime.path / socket_name);
    }
    if (c.plain_file) write_file(runtime.path / socket_name, "");
    const std::filesystem::path folder =
        c.shared_runtime ? home.path / ".local/state/the-tarnwick-overlay" : runtime.path;
    const RunResult toggled = run_binary(
        {.args = {"--toggle"},
         .env = {{"XDG_RUNTIME_DIR", (c.shared_runtime ? shared.path : runtime.path).string()},
                 {"XDG_STATE_HOME", std::nullopt},
                 {"HOME", home.path.string()}},
         .timeout = 10s});
    EXPECT_EQ(toggled.status, 1);
    std::string line = c.line;
    if (const auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, (folder / socket_name).string());
    std::string expected = line;
    if (c.shared_runtime) {
      expected = "[overlay] XDG_RUNTIME_DIR (" + shared.path.string() + ") belongs to another user (uid " +
                 std::to_string(intruder.uid) + "); the pid files and the command socket are kept in " +
                 folder.string() + " instead\n" + line;
    }
    EXPECT_EQ(toggled.err, expected);
    if (listener) {
      EXPECT_EQ(listener->take(), "") << "the other user's program was sent the command";
    }
  }
}

// A keys file the overlay cannot take whole is said once, as a bad line is,
// and both actions keep their defaults: one too large or that is not a
// file; one that leads to another user's file (its keys would be theirs),
// refused as the other data files are; and what a line quotes back reaches
// the terminal with its control bytes escaped.
TEST(OverlayKeys, AKeysFileThatCannotBeTakenIsSaidAndTheDefaultsHold) {
  REQUIRE_X11_DISPLAY();
  std::optional<OtherUser> owner;
  if (can_make_other_user()) owner.emplace();
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file)> make;
    std::string said;  // after "[keys] <file>: ", or a whole line when it starts with "["
  };
  const std::string keys = "toggle = F5\ninteract = F6\n";
  std::vector<Case> cases = {
      {"too large",
       [&](const std::filesystem::path& file) { write_file(file, keys + std::string(70000, '#')); },
       "cannot read the file: it is over 65536 bytes; the defaults F1 and Shift+F1 are kept"},
      {"a folder",
       [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
       "cannot read the file: it is not a regular file; the defaults F1 and Shift+F1 are kept"},
      {"control bytes",
       [](const std::filesystem::path& file) { write_file(file, "toggle = \x1b]0;owned\x07\x1b[2J\n"); },
       "cannot read \"\\u{1b}]0;owned\\u{7}\\u{1b}[2J\" for toggle: \"\\u{1b}]0;owned\\u{7}\\u{1b}[2J\" is not a "
       "key name; F1 is kept"},
  };
  TempDir elsewhere;
  if (owner) {
    ::chmod(elsewhere.path.c_str(), 0755);
    cases.push_back({"a link to another user's file",
                     [&](const std::filesystem::path& file) {
                       const auto theirs = elsewhere.path / "their-keys.ini";
                       write_file(theirs, keys);
                       ASSERT_EQ(::chown(theirs.c_str(), owner->uid, owner->gid), 0);
                       std::filesystem::create_symlink(theirs, file);
                     },
                     "[data] {} belongs to another user; the overlay does not use it"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir runtime;
    TempDir data;
    const auto keys_file = data.path / "The Tarnwick" / "Overlay" / "overlay-keys.ini";
    std::filesystem::create_directories(keys_file.parent_path());
    c.make(keys_file);
    const RunResult run = run_binary({.args = {"--windowed", "--mock", "--auto-close-ms", "1500"},
                                      .env = {{"XDG_RUNTIME_DIR", runtime.path.string()},
                                              {"APPDATA", data.path.string()}},
                                      .timeout = 30s});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string line = c.said.starts_with("[") ? c.said : "[keys] {}: " + c.said;
    line.replace(line.find("{}"), 2, keys_file.string());
    EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(line), run.err.rfind(line)) << "said more than once";
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a control byte reached the terminal";
    EXPECT_NE(run.err.find("[hotkey] F1 registered (id=1)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[hotkey] Shift+F1 registered (id=2)\n"), std::string::npos) << run.err;
  }
  if (!owner) GTEST_SKIP() << "the case of another user's file needs root to make that user";
}
