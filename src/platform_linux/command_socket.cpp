/*
 * Passes one-word commands from a client process to the running overlay over a Unix stream socket.
 * A poll loop on its own thread owns the connections: it reads a line, queues the command under
 * the mutex with a running number and wakes the frame. The frame empties the queue and signals
 * back through an eventfd, after which the loop answers "ok" to connections whose number has been
 * taken. The socket is bound before the thread starts, and the thread is joined before the server
 * is freed. The client half connects, checks who listens, sends its line and waits for the reply.
 */
#include "platform_linux/command_socket.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/runtime_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* socket_file_name = "the-tarnwick-overlay.sock";
// Connections served at once; one more is answered "busy" and closed.
constexpr std::size_t max_connections = 16;
// How long a queued command may wait for the frame (which runs at least
// every 250 ms) before its sender is told it was not taken.
constexpr std::chrono::milliseconds take_time_limit{2000};

std::string errno_text(int error) { return std::system_category().message(error); }

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path needs room for its terminating zero too: with Linux's 108-byte sun_path, 107
  // characters fit and 108 do not.
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Owns one descriptor, with -1 for none. A moved-from Fd holds -1, so a descriptor is closed by
// its last owner only.
struct Fd {
  int fd = -1;
  explicit Fd(int value = -1) : fd(value) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The old descriptor goes to other and is closed when other is destroyed, not here.
    std::swap(fd, other.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Connects without waiting: a listener whose queue is full refuses at once.
int connect_to(int fd, const sockaddr_un& address) {
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace

struct CommandServer {
  std::filesystem::path path;
  dev_t device = 0;  // the socket file we bound, removed at the end only if still there
  ino_t inode = 0;
  Fd listening;
  Fd stop;   // eventfd: the thread ends
  Fd taken;  // eventfd: the frame took commands
  std::thread thread;
  WakeSlot wake;
  std::mutex mutex;
  std::vector<OverlayCommand> queue;  // guarded by mutex
  std::uint64_t queued = 0;           // commands ever queued; guarded by mutex
  std::uint64_t taken_count = 0;      // of them, taken by the frame; guarded by mutex
};

namespace {

// One client as the server thread sees it. The deadline first limits sending the request; once
// there is a ticket it limits the wait for the frame.
struct Connection {
  Fd fd;
  std::string request;
  Clock::time_point deadline;
  std::optional<std::uint64_t> ticket;  // queued as this command number, awaiting the frame
};

void answer(const Connection& connection, std::string_view text) {
  // Non-blocking and short: a peer that reads nothing costs us nothing.
  (void)::send(connection.fd.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The kernel supplies these credentials, so the peer cannot state a uid of its choice. A failed
// lookup counts as another user.
bool own_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

void accept_waiting(CommandServer& server, std::vector<Connection>& connections) {
  // Takes everyone waiting in one go; the listening socket is non-blocking, so the loop ends when
  // accept4 finds nobody. A refused connection is closed as it goes out of scope at continue.
  for (;;) {
    Fd fd(::accept4(server.listening.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd.fd < 0) return;  // none waiting (or a connection that went before we took it)
    Connection connection{.fd = std::move(fd), .deadline = Clock::now() + request_time_limit};
    if (!own_user(connection.fd.fd)) {
      answer(connection, "error: this overlay takes commands from its own user only\n");
      continue;
    }
    if (connections.size() >= max_connections) {
      answer(connection, "error: the overlay is busy with other commands\n");
      continue;
    }
    connections.push_back(std::move(connection));
  }
}

// Reads what the connection sent; false when it is done with (answered or gone).
bool read_request(CommandServer& server, Connection& connection) {
  char buffer[max_request_bytes + 1];
  // At most 64 bytes are held between calls, so room is at least 1 and a result of 0 can only mean
  // the sender closed. The extra byte reveals an overlong request: 64 bytes without a newline
  // still wait for more, 65 are refused.
  const std::size_t room = max_request_bytes + 1 - connection.request.size();
  const ssize_t n = ::recv(connection.fd.fd, buffer, room, 0);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  connection.request.append(buffer, static_cast<std::size_t>(n));
  const std::size_t end = connection.request.find('\n');
  if (end == std::string::npos) {
    if (connection.request.size() > max_request_bytes) {
      answer(connection, "error: the request is too long\n");
      return false;
    }
    // Here n is 0 when the sender has closed. Text without a newline then counts as the whole
    // line, so "quit" followed by a close is accepted.
    if (n > 0) return true;
    if (connection.request.empty()) return false;  // closed without a word
  }
  // One line: up to the newline, or all of it when the sender closed.
  std::string_view line(connection.request.data(), std::min(end, connection.request.size()));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::optional<OverlayCommand> command = parse_command_word(line);
  if (!command) {
    answer(connection, "error: unknown command (toggle, interact or quit)\n");
    return false;
  }
  {
    std::lock_guard lock(server.mutex);
    server.queue.push_back(*command);
    // Queueing and numbering share one lock, which keeps queued minus taken_count equal to the
    // queue's length. Apart, the frame could take a command before it was counted, and its sender
    // would not be answered.
    connection.ticket = ++server.queued;
  }
  connection.deadline = Clock::now() + take_time_limit;
  // Called with the mutex released, because take_commands needs that mutex.
  call_wake(server.wake);
  return true;
}

void serve(CommandServer& server) {
  std::vector<Connection> connections;
  std::vector<pollfd> fds;
  for (;;) {
    // Entries 0 to 2 are fixed and connection i sits at 3 + i, so connections must keep its order
    // and size from here until the results have been read.
    fds.assign({{.fd = server.stop.fd, .events = POLLIN, .revents = 0},
                {.fd = server.taken.fd, .events = POLLIN, .revents = 0},
                {.fd = server.listening.fd, .events = POLLIN, .revents = 0}});
    auto wake_at = Clock::time_point::max();
    for (const Connection& connection : connections) {
      // A queued command's connection is only answered; it is not read further.
      fds.push_back({.fd = connection.fd.fd,
                     .events = static_cast<short>(connection.ticket ? 0 : POLLIN),
                     .revents = 0});
      wake_at = std::min(wake_at, connection.deadline);
    }
    // Without connections there is no deadline, and poll waits until a descriptor is ready.
    int timeout = -1;
    if (wake_at != Clock::time_point::max()) {
      // Rounded up so that poll does not return just before the deadline and spin: 0.4 ms left
      // waits 1 ms. A deadline already past gives 0, which only checks.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    // After an interrupted poll the loop goes on with revents at 0, so just the taken count and
    // the deadlines are looked at.
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;

    std::vector<bool> done(connections.size(), false);
    // Reading resets the eventfd, which would otherwise end every later poll at once. It comes
    // before the look at taken_count: a take in between is seen there, and a later one makes the
    // eventfd readable again.
    if (fds[1].revents != 0) {
      std::uint64_t count = 0;
      (void)::read(server.taken.fd, &count, sizeof count);
    }
    std::uint64_t taken_count = 0;
    {
      std::lock_guard lock(server.mutex);
      taken_count = server.taken_count;
    }
    const auto now = Clock::now();
    for (std::size_t i = 0; i < connections.size(); ++i) {
      Connection& connection = connections[i];
      // Tickets are running numbers, so one comparison settles each: with taken_count at 2,
      // tickets 1 and 2 are answered and ticket 3 waits.
      if (connection.ticket && *connection.ticket <= taken_count) {
        answer(connection, "ok\n");
        done[i] = true;
      } else if (!connection.ticket && fds[3 + i].revents != 0) {
        done[i] = !read_request(server, connection);
      }
      // read_request may just have moved the deadline on, so a request completed at the last
      // moment still gets its full wait for the frame.
      if (!done[i] && now >= connection.deadline) {
        answer(connection, connection.ticket ? "error: the overlay did not take the command in time\n"
                                             : "error: no request within the time limit\n");
        done[i] = true;
      }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (done[i]) continue;
      if (kept != i) connections[kept] = std::move(connections[i]);  // never onto itself: that empties its text
      ++kept;
    }
    // Moving swaps descriptors, so those of finished connections end up in the tail that is cut
    // off and closed here. With A done out of A, B, C, the slots become B, C and A's descriptor,
    // and kept is 2.
    connections.resize(kept);
    // New connections are added last because they have no entry in fds yet; the next round polls
    // them.
    if (fds[2].revents != 0) accept_waiting(server, connections);
  }
}

// Binds the socket, replacing a stale one: one nobody listens on any more.
std::expected<Fd, std::string> bind_socket(const std::filesystem::path& path, const sockaddr_un& address) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return std::unexpected(fmt::format("cannot make a socket: {}", errno_text(errno)));
  // Two attempts at most: a second bind follows only after a stale socket was unlinked, and its
  // failure is final.
  for (int attempt = 0;; ++attempt) {
    if (::bind(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    if (error != EADDRINUSE || attempt > 0) {
      return std::unexpected(fmt::format("cannot bind {}: {}", path.string(), errno_text(error)));
    }
    struct stat info{};
    // lstat does not follow a symbolic link, so a link at the path counts as not a socket and is
    // left alone.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
      return std::unexpected(fmt::format("{} is in the way and is not a socket", path.string()));
    }
    const Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (probe.fd >= 0 && connect_to(probe.fd, address) == 0) {
      return std::unexpected(fmt::format("another process listens on {}", path.string()));
    }
    // errno comes from the probe's connect, or from making the probe if that failed. Only a
    // refusal shows that nobody listens, so nothing else leads to the unlink.
    if (errno != ECONNREFUSED) {
      // A listener whose queue is full (EAGAIN) is alive too.
      return std::unexpected(fmt::format("{} is in use: {}", path.string(), errno_text(errno)));
    }
    ::unlink(path.c_str());  // left by a run that crashed
  }
  (void)::chmod(path.c_str(), 0600);
  // Until this call a connect is refused, so no client gets in before the file mode has been set.
  if (::listen(fd.fd, 16) != 0) {
    return std::unexpected(fmt::format("cannot listen on {}: {}", path.string(), errno_text(errno)));
  }
  return fd;
}

}  // namespace

std::string_view command_word(OverlayCommand command) {
  switch (command) {
    case OverlayCommand::toggle: return "toggle";
    case OverlayCommand::interact: return "interact";
    case OverlayCommand::quit: return "quit";
  }
  return "";
}

std::optional<OverlayCommand> parse_command_word(std::string_view line) {
  // Comparing with command_word keeps one spelling for both directions. The match is exact: "Quit"
  // or "quit " gives nothing.
  for (const OverlayCommand command : {OverlayCommand::toggle, OverlayCommand::interact, OverlayCommand::quit}) {
    if (line == command_word(command)) return command;
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> command_socket_path() {
  auto folder = runtime_folder();
  if (!folder) return std::unexpected(folder.error());
  return *folder / socket_file_name;
}

std::expected<CommandServer*, std::string> start_command_server(const std::filesystem::path& path) {
  const auto address = socket_address(path);
  if (!address) return std::unexpected(fmt::format("the socket path {} is too long", path.string()));
  auto bound = bind_socket(path, *address);
  if (!bound) return std::unexpected(bound.error());
  auto server = std::make_unique<CommandServer>();
  server->path = path;
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0) {
    server->device = info.st_dev;
    server->inode = info.st_ino;
  }
  server->listening = std::move(*bound);
  server->stop = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  server->taken = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // On failure the unique_ptr closes the descriptors, but the socket file would stay behind, so it
  // is unlinked by hand.
  if (server->stop.fd < 0 || server->taken.fd < 0) {
    ::unlink(path.c_str());
    return std::unexpected(fmt::format("cannot make an eventfd: {}", errno_text(errno)));
  }
  CommandServer& running = *server;
  try {
    running.thread = std::thread(serve, std::ref(running));
  } catch (const std::system_error& error) {
    ::unlink(path.c_str());
    return std::unexpected(fmt::format("cannot start the command thread: {}", error.what()));
  }
  // The caller now owns the server and must hand it to stop_command_server; the thread keeps using
  // the same object by reference.
  return server.release();
}

void stop_command_server(CommandServer* server) {
  if (server == nullptr) return;
  const std::uint64_t one = 1;
  (void)::write(server->stop.fd, &one, sizeof one);
  // The thread must have ended before the server is deleted. The frame must be done with it as
  // well, since take_commands uses the same mutex and queue.
  if (server->thread.joinable()) server->thread.join();
  struct stat info{};
  if (::stat(server->path.c_str(), &info) == 0 && info.st_dev == server->device &&
      info.st_ino == server->inode) {
    ::unlink(server->path.c_str());
  }
  delete server;
}

void set_command_wake(CommandServer& server, Wake wake) { set_wake(server.wake, wake); }

void take_commands(CommandServer& server, std::vector<OverlayCommand>& out) {
  {
    std::lock_guard lock(server.mutex);
    if (server.queue.empty()) return;
    out.insert(out.end(), server.queue.begin(), server.queue.end());
    server.queue.clear();
    // The whole queue was taken, so every number given out so far counts as taken.
    server.taken_count = server.queued;
  }
  // Several takes before the thread looks add up in the eventfd to one wake, which is enough
  // because the thread reads taken_count and not the number of signals.
  const std::uint64_t one = 1;
  (void)::write(server.taken.fd, &one, sizeof one);
}

std::expected<void, CommandFailure> send_overlay_command(const std::filesystem::path& path,
                                                         OverlayCommand command,
                                                         std::chrono::milliseconds time_limit) {
  const auto fail = [](std::string message, bool no_overlay = false) {
    return std::unexpected(CommandFailure{.no_overlay = no_overlay, .message = std::move(message)});
  };
  const auto address = socket_address(path);
  if (!address) return fail(fmt::format("the socket path {} is too long", path.string()));
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return fail(fmt::format("cannot make a socket: {}", errno_text(errno)));
  if (connect_to(fd.fd, *address) != 0) {
    const int error = errno;
    struct stat info{};
    // A plain file at the path is refused just like a stale socket, so the file type decides
    // between "in the way" and "no overlay".
    if (error == ECONNREFUSED && ::lstat(path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode)) {
      return fail(fmt::format("{} is in the way and is not a socket", path.string()));
    }
    if (error == ENOENT || error == ECONNREFUSED) return fail("no overlay is running", true);
    if (error == EAGAIN) return fail("the overlay is busy and did not take the command");
    return fail(fmt::format("cannot reach the overlay at {}: {}", path.string(), errno_text(error)));
  }
  // The command goes to this user's overlay only: whoever else listens there gets nothing.
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (::getsockopt(fd.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != ::geteuid()) {
    return fail(fmt::format("{} is served by another user's program (uid {}), not by this user's overlay; "
                            "the command was not sent",
                            path.string(), peer.uid));
  }
  const std::string request = fmt::format("{}\n", command_word(command));
  // A refusal may come (and the overlay close) before the request is sent:
  // the answer is read all the same.
  std::optional<std::string> unsent;
  if (::send(fd.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    unsent = fmt::format("cannot send the command: {}", errno_text(errno));
  }
  const auto deadline = Clock::now() + time_limit;
  std::string reply;
  // A reply without a newline ends the loop once it reaches 512 bytes.
  while (reply.find('\n') == std::string::npos && reply.size() < 512) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wait{.fd = fd.fd, .events = POLLIN, .revents = 0};
    // The deadline covers the whole reply, not each read; with no time left, 0 stands for a
    // timeout without polling.
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      return fail(fmt::format("the overlay did not answer within {} ms", time_limit.count()));
    }
    char buffer[256];
    const ssize_t n = ::recv(fd.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;  // closed (or reset: nothing more to read)
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  // Without a newline, find gives npos and the whole reply is taken as the line.
  const std::string_view line = std::string_view(reply).substr(0, reply.find('\n'));
  if (line == "ok") return {};
  if (line.starts_with("error: ")) return fail(std::string(line.substr(7)));
  // A failed send is reported only here, when no usable answer explained it better.
  return fail(unsent.value_or("the overlay closed the connection without an answer"));
}
