#include "platform_linux/gamescope.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "platform_linux/x11.hpp"

namespace {

constexpr std::string_view x11_socket_dir = "/tmp/.X11-unix";
constexpr std::chrono::milliseconds answer_timeout{500};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for events on fd until deadline; false on a timeout or a failure.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = fd, .events = events, .revents = 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return (p.revents & events) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

std::optional<std::uint32_t> first_card32(const X11& x11, xcb_window_t window, xcb_atom_t property) {
  const std::vector<std::uint32_t> values = x11.read_cardinals(window, property);
  if (values.empty()) return std::nullopt;
  return values.front();
}

}  // namespace

std::optional<GamescopeServer> gamescope_server(const X11& x11) {
  static constexpr std::string_view names[] = {"GAMESCOPE_XWAYLAND_SERVER_ID", "GAMESCOPE_PID",
                                               "_NET_SUPPORTING_WM_CHECK"};
  const auto atoms = intern_atoms(x11.c(), names);
  if (!atoms) return std::nullopt;
  const auto index = first_card32(x11, x11.root, (*atoms)[0]);
  const auto pid = first_card32(x11, x11.root, (*atoms)[1]);
  const std::vector<xcb_window_t> check = x11.read_window_ids(x11.root, (*atoms)[2]);
  if (!index || !pid || check.empty()) return std::nullopt;
  const std::string name = x11.read_text(check.front(), x11.atoms.net_wm_name, x11.atoms.utf8_string);
  const std::string old_name = x11.read_text(check.front(), XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  if (name != "steamcompmgr" && old_name != "steamcompmgr") return std::nullopt;
  return GamescopeServer{.index = *index, .pid = *pid};
}

std::vector<std::string> local_displays(const std::filesystem::path& dir) {
  std::vector<std::pair<unsigned, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string file = entry.path().filename().string();
    if (file.size() < 2 || file[0] != 'X') continue;
    unsigned number = 0;
    const char* end = file.data() + file.size();
    const auto [at, failure] = std::from_chars(file.data() + 1, end, number);
    if (failure != std::errc() || at != end) continue;
    found.emplace_back(number, fmt::format(":{}", number));
  }
  std::ranges::sort(found);
  std::vector<std::string> displays;
  for (auto& [number, display] : found) displays.push_back(std::move(display));
  return displays;
}

bool x_server_answers(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return false;
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    if (!wait_for(s.fd, POLLOUT, deadline)) return false;
    int failure = 0;
    socklen_t size = sizeof(failure);
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) return false;
  }
  // Only a server of this user's gets the overlay's window, with what it shows.
  ucred peer{};
  socklen_t peer_size = sizeof(peer);
  if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != ::geteuid()) {
    return false;
  }
  // The connection setup, little-endian, protocol 11.0, without authorisation:
  // a server answers it at once, with success, failure or a demand for more.
  const std::array<std::uint8_t, 12> setup = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (::send(s.fd, setup.data(), setup.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(setup.size())) return false;
  if (!wait_for(s.fd, POLLIN, deadline)) return false;
  std::uint8_t status = 0xff;
  return ::recv(s.fd, &status, 1, 0) == 1 && status <= 2;
}

std::optional<std::string> find_server_zero(std::uint32_t pid, const std::string& skip,
                                            const std::filesystem::path& dir,
                                            std::chrono::milliseconds timeout) {
  for (const std::string& display : local_displays(dir)) {
    if (display == skip) continue;
    if (!x_server_answers(dir / fmt::format("X{}", display.substr(1)), timeout)) continue;
    auto x11 = X11::open(display);
    if (!x11) continue;
    if (gamescope_server(*x11) == GamescopeServer{.index = 0, .pid = pid}) return display;
  }
  return std::nullopt;
}

OverlayDisplays overlay_displays(std::vector<std::string>& lines) {
  const char* display = std::getenv("DISPLAY");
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
  const std::optional<std::string> zero =
      find_server_zero(server->pid, displays.game, x11_socket_dir, answer_timeout);
  if (!zero) {
    lines.push_back(fmt::format("[overlay] gamescope (pid {}): {} is its server {}, but its server 0 "
                                "is not among the local X servers; running on {} as on a desktop\n",
                                server->pid, displays.game, server->index, displays.game));
    return displays;
  }
  lines.push_back(fmt::format("[overlay] gamescope (pid {}): the game's server {} is {}; the overlay "
                              "goes on its server 0, {}, as its external overlay\n",
                              server->pid, server->index, displays.game, *zero));
  displays.overlay = *zero;
  displays.gamescope = true;
  return displays;
}
