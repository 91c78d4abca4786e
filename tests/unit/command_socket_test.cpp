// The overlay's command channel on real Unix sockets in a temporary
// directory: what the listening thread answers, and what it does with a
// socket file left at its path.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform_linux/command_socket.hpp"
#include "support/temp_dir.hpp"
#include "support/waiting.hpp"

namespace {

using namespace std::chrono_literals;

struct Socket {
  int fd = -1;
  Socket() : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
};

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

bool connect_to(const Socket& socket, const std::filesystem::path& path) {
  const sockaddr_un address = address_of(path);
  return ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Everything the peer sends until it closes (or the time limit passes).
std::string read_to_end(const Socket& socket, std::chrono::milliseconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{.fd = socket.fd, .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return text + "<still open>";
    char buffer[256];
    const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A server with a frame of its own: a thread that takes the commands when woken.
struct Served {
  TempDir dir;
  std::filesystem::path path = dir.path / "overlay.sock";
  CommandServer* server = nullptr;
  std::mutex mutex;
  std::condition_variable woken;
  bool wake_pending = false;
  std::vector<OverlayCommand> taken;  // guarded by mutex
  std::atomic<bool> frame_runs{true};
  std::thread frame;

  explicit Served(bool with_frame = true) {
    auto started = start_command_server(path);
    if (!started) throw std::runtime_error(started.error());
    server = *started;
    set_command_wake(*server, {[](void* self) {
                                 auto* s = static_cast<Served*>(self);
                                 std::lock_guard lock(s->mutex);
                                 s->wake_pending = true;
                                 s->woken.notify_one();
                               },
                               this});
    if (!with_frame) return;
    frame = std::thread([this] {
      std::unique_lock lock(mutex);
      while (frame_runs) {
        woken.wait_for(lock, 50ms, [this] { return wake_pending; });
        wake_pending = false;
        take_commands(*server, taken);
      }
    });
  }
  ~Served() {
    set_command_wake(*server, {});
    frame_runs = false;
    if (frame.joinable()) frame.join();
    stop_command_server(server);
  }
  std::vector<OverlayCommand> commands() {
    std::lock_guard lock(mutex);
    return taken;
  }
};

}  // namespace

TEST(CommandSocket, RequestWordsAreExact) {
  const std::pair<std::string_view, std::optional<OverlayCommand>> cases[] = {
      {"toggle", OverlayCommand::toggle}, {"interact", OverlayCommand::interact},
      {"quit", OverlayCommand::quit},     {"Toggle", std::nullopt},
      {" toggle", std::nullopt},          {"toggle ", std::nullopt},
      {"", std::nullopt},                 {"quitx", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(parse_command_word(line), expected) << line;
}

// A command is answered "ok" once the frame took it; junk, too much and
// nothing are answered or dropped by the listening thread while the good
// commands beside them go through.
TEST(CommandSocket, TakenCommandsAreAnsweredAndBadClientsStallNothing) {
  Served served;
  ASSERT_TRUE(std::filesystem::is_socket(served.path));
  EXPECT_EQ(std::filesystem::status(served.path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  Socket silent;  // connects and says nothing
  ASSERT_TRUE(connect_to(silent, served.path));
  Socket flood;  // more than a request may be, without a newline
  ASSERT_TRUE(connect_to(flood, served.path));
  const std::string lots(10000, 'x');
  (void)::send(flood.fd, lots.data(), lots.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Socket junk;
  ASSERT_TRUE(connect_to(junk, served.path));
  (void)::send(junk.fd, "bogus\n", 6, MSG_NOSIGNAL);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(send_overlay_command(served.path, OverlayCommand::interact, 3s));
  EXPECT_TRUE(send_overlay_command(served.path, OverlayCommand::toggle, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, request_time_limit)
      << "the good commands waited for the silent client";
  EXPECT_EQ(served.commands(), (std::vector<OverlayCommand>{OverlayCommand::interact, OverlayCommand::toggle}));

  EXPECT_EQ(read_to_end(junk, 2s), "error: unknown command (toggle, interact or quit)\n");
  EXPECT_EQ(read_to_end(flood, 2s), "error: the request is too long\n");
  EXPECT_EQ(read_to_end(silent, 3s), "error: no request within the time limit\n");

  // The last word may come without a newline, closed by the sender.
  Socket closing;
  ASSERT_TRUE(connect_to(closing, served.path));
  (void)::send(closing.fd, "quit", 4, MSG_NOSIGNAL);
  ::shutdown(closing.fd, SHUT_WR);
  EXPECT_EQ(read_to_end(closing, 2s), "ok\n");
  EXPECT_EQ(served.commands().back(), OverlayCommand::quit);
}

// Without a frame to take it, the sender is told so instead of waiting for ever.
TEST(CommandSocket, ACommandTheFrameNeverTakesFailsInTime) {
  Served served(false);
  const auto sent = send_overlay_command(served.path, OverlayCommand::toggle, 5s);
  ASSERT_FALSE(sent);
  EXPECT_FALSE(sent.error().no_overlay);
  EXPECT_EQ(sent.error().message, "the overlay did not take the command in time");
}

// A socket left by a crashed run is replaced; one a live process listens on
// is left alone, and so is a file that is not a socket.
TEST(CommandSocket, StaleSocketIsReplacedButALiveOneIsNot) {
  TempDir dir;
  const auto path = dir.path / "overlay.sock";
  {
    Socket crashed;
    const sockaddr_un address = address_of(path);
    ASSERT_EQ(::bind(crashed.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(crashed.fd, 1), 0);
  }  // closed without removing its file, as a crash leaves it
  const auto none = send_overlay_command(path, OverlayCommand::toggle, 1s);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().no_overlay);
  EXPECT_EQ(none.error().message, "no overlay is running");

  auto first = start_command_server(path);
  ASSERT_TRUE(first) << first.error();
  auto second = start_command_server(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another process listens on " + path.string());
  EXPECT_TRUE(std::filesystem::is_socket(path)) << "the live socket was removed";
  stop_command_server(*first);
  EXPECT_FALSE(std::filesystem::exists(path));

  write_file(path, "not a socket");
  auto blocked = start_command_server(path);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), path.string() + " is in the way and is not a socket");
  EXPECT_EQ(file_text(path), "not a socket");
}
