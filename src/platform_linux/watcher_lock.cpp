/*
 * Makes a pid file the sign that one watcher runs. acquire_watcher_lock opens the file, locks it
 * without waiting, checks that the path still names it, and only then writes the pid and hands the
 * descriptor to a WatcherLock. watcher_running takes no lock and judges by the file's text and
 * /proc alone.
 */
#include "platform_linux/watcher_lock.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/environment.hpp"
#include "base/read_file.hpp"
#include "base/runtime_dir.hpp"
#include "platform_linux/pid_file.hpp"
#include "platform_linux/text_rules.hpp"

namespace {

constexpr const char* watcher_file_name = "the-tarnwick-overlay-watch.pid";

}  // namespace

// The source is left with fd -1, so its destructor neither deletes the file nor closes the
// descriptor the new owner holds.
WatcherLock::WatcherLock(WatcherLock&& other) noexcept
    : fd(std::exchange(other.fd, -1)), path(std::move(other.path)) {}

WatcherLock::~WatcherLock() {
  if (fd < 0) return;
  // Deleted while still locked, so a new watcher never locks a file that is
  // about to disappear under it.
  ::unlink(path.c_str());
  ::close(fd);
}

std::expected<WatcherLock, std::variant<WatcherRuns, WatcherLockFailed>> acquire_watcher_lock() {
  using Failure = std::variant<WatcherRuns, WatcherLockFailed>;
  const auto directory = prepare_runtime_folder();
  if (!directory) return std::unexpected(Failure(WatcherLockFailed{directory.error()}));
  const std::filesystem::path path = *directory / watcher_file_name;
  const auto failed = [](std::string message) {
    return std::unexpected(Failure(WatcherLockFailed{std::move(message)}));
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto file = open_pid_file(path);
    if (!file) return failed(file.error());
    if (::flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        return failed(fmt::format("cannot lock the pid file {}: {}", path.string(), std::strerror(errno)));
      }
      const auto text = pid_file_text(*file);
      const auto pid = text ? parse_pid_text(*text) : std::nullopt;
      // Zero, or a number above 0x7fffffff that would turn negative as a pid_t, is not passed on.
      // The holder locks before it writes its pid, so a usable number may not be there yet; the
      // watcher is then reported without one.
      if (pid && *pid != 0 && *pid <= 0x7fffffff) {
        return std::unexpected(Failure(WatcherRuns{static_cast<pid_t>(*pid)}));
      }
      return std::unexpected(Failure(WatcherRuns{}));
    }
    // Locked, but perhaps a file a watcher that just ended has deleted: try again.
    if (!still_named_by(*file, path)) continue;
    if (auto written = write_own_pid(*file, path); !written) return failed(written.error());
    // The path is set before the descriptor: until fd is 0 or more, the destructor does nothing.
    WatcherLock lock;
    lock.path = path;
    lock.fd = file->release();
    return lock;
  }
  return failed(fmt::format("cannot lock the pid file {}: it keeps being replaced", path.string()));
}

bool watcher_running() {
  const auto folder = runtime_folder();
  if (!folder) return false;
  const auto text = read_regular_file(*folder / watcher_file_name, 4096);
  const auto pid = text ? parse_pid_text(*text) : std::nullopt;
  // The caller's own pid does not count, so a watcher asking about itself gets false.
  if (!pid || *pid == 0 || *pid == static_cast<std::uint32_t>(::getpid())) return false;
  const auto comm = read_file(fmt::format("/proc/{}/comm", *pid));
  const auto name = own_executable_name();
  // A leftover pid may since belong to another program, so the process name must match too.
  return comm && name && trim_space(*comm) == expected_comm(*name);
}
