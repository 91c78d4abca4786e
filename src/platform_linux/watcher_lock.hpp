#pragma once
// One watcher per user: an exclusive lock on a pid file beside the
// overlay's, held for the watcher's whole run (the kernel lets it go when the
// process ends, however it ends).
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

struct WatcherLock {
  int fd = -1;
  std::filesystem::path path;
  WatcherLock() = default;
  WatcherLock(WatcherLock&& other) noexcept;
  WatcherLock& operator=(WatcherLock&&) = delete;
  ~WatcherLock();  // deletes the file, then lets the lock go
};

struct WatcherRuns {
  std::optional<pid_t> pid;  // as its pid file says, when readable
};
struct WatcherLockFailed {
  std::string message;
};

std::expected<WatcherLock, std::variant<WatcherRuns, WatcherLockFailed>> acquire_watcher_lock();

// Whether a watcher runs for this user, looked up without touching its lock:
// its pid file names a live process of this program.
bool watcher_running();
