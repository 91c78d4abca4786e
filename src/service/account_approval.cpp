#include "service/account_approval.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The environment a child gets: ours without the access token. The browser
// xdg-open starts may run for days and has no use for it.
std::vector<char*> child_environment() {
  constexpr std::string_view hidden = "OVERLAY_TOKEN=";
  std::vector<char*> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::string_view(*entry).starts_with(hidden)) continue;
    env.push_back(*entry);
  }
  env.push_back(nullptr);
  return env;
}

}  // namespace

std::expected<void, std::string> open_account_approval(const std::string& url) {
  // No shell: the URL reaches xdg-open as one argument, whatever it holds.
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The child keeps only standard input, output and error: the service
  // connection and curl's internal sockets are not close-on-exec.
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return std::unexpected(fmt::format("xdg-open failed ({})", std::system_category().message(error)));
  }
  int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The overlay ignores SIGPIPE; an ignored signal would pass to the child.
  posix_spawnattr_t attributes;
  if (error == 0) error = posix_spawnattr_init(&attributes);
  if (error == 0) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> env = child_environment();
    pid_t spawned = 0;
    if (error == 0) error = posix_spawnp(&spawned, "xdg-open", &actions, &attributes, argv, env.data());
    posix_spawnattr_destroy(&attributes);
    pid = spawned;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return std::unexpected(
        fmt::format("xdg-open failed ({}); install xdg-utils", std::system_category().message(error)));
  }
  // Reaped by a detached waiter so the caller never blocks and no zombie stays.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: reap it if it has already ended; at worst one zombie remains.
    int status = 0;
    (void)waitpid(pid, &status, WNOHANG);
  }
  return {};
}
