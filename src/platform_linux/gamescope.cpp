/*
 * Works out which X display the game is on and which one the overlay should open its window on.
 * overlay_displays asks the display named by DISPLAY what it is; on a gamescope server other than
 * 0, find_server_zero goes through the local sockets in number order. Each socket is first reached
 * with a plain connection, so the listening user is known before any X11 is spoken, and then
 * questioned over that same connection under a deadline. The stop callback is polled during the
 * waits, and messages are gathered as lines for the caller.
 */
#include "platform_linux/gamescope.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform_linux/x11.hpp"

namespace {

// Serves both as the directory to list and as the prefix of the abstract socket names.
constexpr std::string_view x11_socket_dir = "/tmp/.X11-unix";
// Four servers that stay silent for their 500 ms use up the 2000 ms; displays after them are
// reported as not asked.
constexpr SearchLimits search_limits{.per_socket = std::chrono::milliseconds(500),
                                     .whole = std::chrono::milliseconds(2000)};

// Sole owner of a descriptor: moving leaves -1 behind, and declaring the move constructor removes
// copying, so no two owners close the same number.
struct Fd {
  int fd = -1;
  Fd(int value = -1) : fd(value) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

using Clock = std::chrono::steady_clock;

// How often a wait looks whether a stop was asked (a signal may arrive on
// another thread, and wake no wait of this one).
constexpr std::chrono::milliseconds stop_check_interval{50};

// Waits for events on fd until deadline; false on a timeout, a failure or
// a stop asked.
bool wait_for(int fd, short events, Clock::time_point deadline, const StopAsked& stop) {
  for (;;) {
    if (stop && stop()) return false;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait before its
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = fd, .events = events, .revents = 0};
    // A poll that times out after its slice of at most 50 ms returns 0 and goes round again, which
    // is where the stop and the deadline are looked at.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, stop_check_interval).count()));
    if (ready > 0) return (p.revents & events) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

// Needs all three root properties and a check window that bears the compositor's name; a failed
// read counts as a missing property and gives nothing.
std::optional<GamescopeServer> gamescope_server(const X11& x11) {
  static constexpr std::string_view names[] = {"GAMESCOPE_XWAYLAND_SERVER_ID", "GAMESCOPE_PID",
                                               "_NET_SUPPORTING_WM_CHECK"};
  const auto atoms = intern_atoms(x11.c(), names);
  if (!atoms) return std::nullopt;
  const auto index = x11.read_cardinal(x11.root, (*atoms)[0]);
  const auto pid = x11.read_cardinal(x11.root, (*atoms)[1]);
  const std::vector<xcb_window_t> check = x11.read_window_ids(x11.root, (*atoms)[2]);
  if (!index || !pid || check.empty()) return std::nullopt;
  const std::string name = x11.read_text(check.front(), x11.atoms.net_wm_name, x11.atoms.utf8_string);
  const std::string old_name = x11.read_text(check.front(), XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  // Either name property is enough, so a window that sets just one of them is still recognised.
  if (name != "steamcompmgr" && old_name != "steamcompmgr") return std::nullopt;
  return GamescopeServer{.index = *index, .pid = *pid};
}

std::vector<std::string> local_displays(const std::filesystem::path& dir) {
  std::vector<std::pair<unsigned, std::string>> found;
  std::error_code error;
  // With the error code passed, a directory that cannot be opened gives an empty range instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string file = entry.path().filename().string();
    if (file.size() < 2 || file[0] != 'X') continue;
    unsigned number = 0;
    const char* end = file.data() + file.size();
    const auto [at, failure] = std::from_chars(file.data() + 1, end, number);
    // The digits must run to the end of the name and fit an unsigned: X10 becomes :10, while X1_
    // and an overflowing number are skipped.
    if (failure != std::errc() || at != end) continue;
    found.emplace_back(number, fmt::format(":{}", number));
  }
  // The number comes first in the pair, so :2 sorts before :10, which sorting the texts would turn
  // round.
  std::ranges::sort(found);
  std::vector<std::string> displays;
  for (auto& [number, display] : found) displays.push_back(std::move(display));
  return displays;
}

namespace {

std::optional<sockaddr_un> unix_address(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t at = abstract ? 1 : 0;  // an abstract name starts with a NUL
  // The strict bound leaves room for the closing NUL copied below: with a sun_path of 108 bytes, a
  // file path may have 107 and an abstract name 106.
  if (at + path.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path + at, path.c_str(), path.size() + 1);
  return address;
}

// Who listens at an address, asked with a connection of our own.
struct Listener {
  enum Kind { none, own, other_user, silent } kind = none;  // silent: no connection in time
  uid_t uid = 0;
  Fd fd;  // the connection, when kind is own
};

Listener reach(const std::string& path, bool abstract, Clock::time_point deadline, const StopAsked& stop) {
  Listener listener;
  const auto address = unix_address(path, abstract);
  if (!address) return listener;
  // The abstract name's length counts its bytes only, as libxcb gives it.
  const auto length = static_cast<socklen_t>(abstract ? offsetof(sockaddr_un, sun_path) + 1 + path.size()
                                                       : sizeof(sockaddr_un));
  // Non-blocking, so that connect returns at once and wait_for can bound the wait by the deadline
  // and the stop.
  Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return listener;
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&*address), length) != 0) {
    // A full queue: a listener that takes no one, which is what xcb meets too.
    if (errno == EAGAIN) listener.kind = Listener::silent;
    // EAGAIN leaves here too, with the kind already set to silent.
    if (errno != EINPROGRESS) return listener;  // no listener, or none this user may reach
    if (!wait_for(s.fd, POLLOUT, deadline, stop)) {
      listener.kind = Listener::silent;
      return listener;
    }
    // A writable socket only says that the attempt has ended; SO_ERROR says whether it succeeded.
    int failure = 0;
    socklen_t size = sizeof(failure);
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) return listener;
  }
  // The kernel's own record of the listening side's user, taken without a byte from the server.
  ucred peer{};
  socklen_t peer_size = sizeof(peer);
  if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0) return listener;
  listener.uid = peer.uid;
  listener.kind = peer.uid == ::geteuid() ? Listener::own : Listener::other_user;
  // The connection is kept for the caller and s is left with -1; in the other cases s closes it on
  // return.
  if (listener.kind == Listener::own) std::swap(listener.fd.fd, s.fd);
  return listener;
}

// Shuts a socket down at a deadline, or at once when a stop is asked: what
// xcb waits for on it then ends, so a server that takes the connection and
// never answers holds the search no longer than the deadline.
class SocketDeadline {
 public:
  // The thread keeps a reference to stop, so the callback must outlive this object.
  SocketDeadline(int fd, Clock::time_point deadline, const StopAsked& stop)
      : fd_{::dup(fd)}, thread_([this, deadline, &stop](std::stop_token cancelled) {
          std::unique_lock lock(mutex_);
          // The predicate stays false, so a wait ends by its time or by cancellation; the 50 ms
          // steps are there to ask stop again.
          while (!cancelled.stop_requested() && Clock::now() < deadline && !(stop && stop())) {
            wake_.wait_until(lock, cancelled, std::min(deadline, Clock::now() + stop_check_interval),
                             [] { return false; });
          }
          // shutdown acts on the socket both descriptors share and so wakes xcb on its own one;
          // closing the copy would not. When the destructor cancelled the thread, the connection
          // is left as it was.
          if (!cancelled.stop_requested() && fd_.fd >= 0) ::shutdown(fd_.fd, SHUT_RDWR);
        }) {}

 private:
  Fd fd_;  // a copy: the connection closes its own when it fails
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

// The server behind one of the local X sockets, asked by its file.
struct Inspected {
  // not_own also covers a socket file with no listener; other is a server of this user's that is
  // not the one sought, or one that failed before the deadline.
  enum Kind { not_own, silent, other, zero } kind = not_own;
};

Inspected inspect(const std::filesystem::path& socket, const std::string& display, std::uint32_t pid,
                  Clock::time_point deadline, const StopAsked& stop) {
  Listener listener = reach(socket.string(), false, deadline, stop);
  if (listener.kind == Listener::silent) return {Inspected::silent};
  // Only a server of this user's gets the overlay's window, with what it shows.
  if (listener.kind != Listener::own) return {Inspected::not_own};
  // Taken out of listener, whose destructor would otherwise close the descriptor the X11
  // connection is using.
  const int fd = std::exchange(listener.fd.fd, -1);
  // Set up before the connection is opened, so the X11 handshake is bounded as well as the
  // questions after it.
  const SocketDeadline bound(fd, deadline, stop);
  auto x11 = X11::open_socket(fd, display);
  // The shutdown at the deadline reaches us as an ordinary failure; the clock tells the two apart.
  if (!x11) return {Clock::now() >= deadline ? Inspected::silent : Inspected::other};
  // The pid is compared along with the index, so server 0 of a second gamescope is not taken for
  // this one's.
  const bool is_zero = gamescope_server(*x11) == GamescopeServer{.index = 0, .pid = pid};
  // A connection cut off in mid-question reads as missing properties, which would otherwise pass
  // for an answer of no.
  if (xcb_connection_has_error(x11->c()) != 0 && Clock::now() >= deadline) return {Inspected::silent};
  return {is_zero ? Inspected::zero : Inspected::other};
}

// ":3, :4 and 56 more"
std::string some_of(const std::vector<std::string>& displays) {
  constexpr std::size_t shown = 8;
  std::string text;
  for (std::size_t i = 0; i < std::min(displays.size(), shown); ++i) {
    text += (i == 0 ? "" : ", ") + displays[i];
  }
  if (displays.size() > shown) text += fmt::format(" and {} more", displays.size() - shown);
  return text;
}

}  // namespace

ServerZeroSearch find_server_zero(std::uint32_t pid, const std::string& skip, const std::filesystem::path& dir,
                                  const SearchLimits& limits, const StopAsked& stop) {
  ServerZeroSearch search;
  // Fixed once for all sockets, while each socket's own limit starts when its turn comes.
  const auto search_deadline = Clock::now() + limits.whole;
  std::vector<std::string> silent;
  std::vector<std::string> not_asked;
  for (const std::string& display : local_displays(dir)) {
    if (display == skip) continue;
    if (stop && stop()) {
      search.stopped = true;
      return search;
    }
    const auto now = Clock::now();
    if (now >= search_deadline) {
      // The loop goes on after the deadline just to collect the remaining names for the message.
      not_asked.push_back(display);
      continue;
    }
    const std::string file = fmt::format("X{}", display.substr(1));
    // The nearer limit wins: a socket whose turn comes at 1800 ms gets 200 ms, not 500.
    const Inspected seen = inspect(dir / file, display, pid, std::min(search_deadline, now + limits.per_socket), stop);
    // Asked again before the result is used, as a stop during inspect cuts the connection and
    // looks like a silent or a different server.
    if (stop && stop()) {
      search.stopped = true;
      return search;
    }
    if (seen.kind == Inspected::silent) silent.push_back(display);
    if (seen.kind != Inspected::zero) continue;
    // The toolkit connects by the display's name, and libxcb tries the
    // abstract socket of that name before the file: whoever holds it gets
    // the overlay's window.
    const Listener named = reach(fmt::format("{}/{}", x11_socket_dir, file), true,
                                 Clock::now() + limits.per_socket, stop);
    // With no abstract listener libxcb falls back to the socket file, which is the one just
    // inspected.
    if (named.kind == Listener::none || named.kind == Listener::own) {
      search.display = display;
    } else {
      search.refused = true;
      search.lines.push_back(fmt::format(
          "[overlay] {} is gamescope's server 0, but {} holds the abstract socket @{}/{} the toolkit would "
          "reach it by; the overlay does not go there and runs on {} as on a desktop\n",
          display,
          named.kind == Listener::other_user ? fmt::format("another user (uid {})", named.uid)
                                             : std::string("a listener that takes no connection"),
          x11_socket_dir, file, skip));
    }
    // Server 0 has been found, so the search ends here whether it can be used or was refused.
    break;
  }
  if (!silent.empty()) {
    search.lines.push_back(fmt::format("[overlay] looking for gamescope's server 0: no answer within {} ms from {}\n",
                                       limits.per_socket.count(), some_of(silent)));
  }
  if (!not_asked.empty()) {
    search.lines.push_back(fmt::format("[overlay] looking for gamescope's server 0: not asked within the {} ms the "
                                       "search may take: {}\n",
                                       limits.whole.count(), some_of(not_asked)));
  }
  return search;
}

// Gives a text only when the peer is known to be another user; nothing stands both for this user's
// server and for credentials that could not be read.
std::optional<std::string> not_own_server(int fd, const std::string& display) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid == ::geteuid()) return std::nullopt;
  return fmt::format("the X server reached as {} is run by another user (uid {}), not by gamescope; the overlay "
                     "does not open its window there",
                     display, peer.uid);
}

OverlayDisplays overlay_displays(std::vector<std::string>& lines, const StopAsked& stop) {
  const char* display = std::getenv("DISPLAY");
  // Both start as the game's display, so each early return below leaves the overlay where the game
  // is.
  OverlayDisplays displays{.game = display ? display : "", .overlay = display ? display : ""};
  auto x11 = X11::open();
  if (!x11) return displays;
  const std::optional<GamescopeServer> server = gamescope_server(*x11);
  if (!server) return displays;
  if (server->index == 0) {
    lines.push_back(fmt::format("[overlay] gamescope (pid {}): {} is its server 0; the overlay is its "
                                "external overlay there\n",
                                server->pid, displays.game));
    displays.gamescope = true;
    return displays;
  }
  ServerZeroSearch search = find_server_zero(server->pid, displays.game, x11_socket_dir, search_limits, stop);
  lines.insert(lines.end(), search.lines.begin(), search.lines.end());
  if (search.stopped) {
    displays.stopped = true;
    return displays;
  }
  // The search's own lines, already copied, say why, so none is added.
  if (search.refused) return displays;
  if (!search.display) {
    lines.push_back(fmt::format("[overlay] gamescope (pid {}): {} is its server {}, but its server 0 "
                                "is not among the local X servers; running on {} as on a desktop\n",
                                server->pid, displays.game, server->index, displays.game));
    return displays;
  }
  lines.push_back(fmt::format("[overlay] gamescope (pid {}): the game's server {} is {}; the overlay "
                              "goes on its server 0, {}, as its external overlay\n",
                              server->pid, server->index, displays.game, *search.display));
  // The one path on which the two displays differ, for example the game on :1 and the overlay on
  // :0.
  displays.overlay = *search.display;
  displays.gamescope = true;
  return displays;
}
