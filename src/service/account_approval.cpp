#include "service/account_approval.hpp"

#include <cerrno>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

std::expected<void, std::string> open_account_approval(const std::string& url) {
  // No shell: the URL reaches xdg-open as one argument, whatever it holds.
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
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
