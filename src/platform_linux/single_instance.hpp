#pragma once
// One overlay per user: a pid file in the private runtime folder, locked for the
// whole run.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

struct SingleInstanceGuard {
  std::filesystem::path path;  // the pid file this process wrote; empty once removed
  int lock_fd = -1;            // holds the file's lock until the guard ends

  SingleInstanceGuard(std::filesystem::path file, int fd) : path(std::move(file)), lock_fd(fd) {}
  // Removes the pid file unless released before (every early end of a start
  // too: the usage text, a refused start under the watcher), then lets the lock go.
  ~SingleInstanceGuard();
  SingleInstanceGuard(SingleInstanceGuard&& other) noexcept;
  SingleInstanceGuard& operator=(SingleInstanceGuard&&) = delete;
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
};

// Why a start was refused: no reason when another overlay runs (the start
// ends silently), else one sentence saying what is wrong.
struct InstanceRefused {
  std::optional<std::string> reason;
};

// Takes the pid file in the runtime folder (base/runtime_dir.hpp): opens the file (0600, ours, a regular file), takes its lock without
// waiting on a holder that is not a running overlay, and writes our pid.
std::expected<SingleInstanceGuard, InstanceRefused> lock_single_instance();

// Nothing means: do not start, with whether another overlay runs (the start
// ends silently then); any other reason is printed as one "[overlay]" line.
struct NotStarting {
  bool another_runs = false;
};
std::expected<SingleInstanceGuard, NotStarting> acquire_single_instance();

// The pid of the overlay that holds the pid file, when one runs (the watcher
// waits for it to end before it starts its own).
std::optional<int> running_overlay_pid();

// Deletes the pid file now (once); failures are ignored. The lock goes with the guard.
void release_single_instance(SingleInstanceGuard& guard);
