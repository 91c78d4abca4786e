#pragma once
// One overlay per user: a pid file in the runtime directory, locked for the
// whole run.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

struct SingleInstanceGuard {
  std::filesystem::path path;  // the pid file this process wrote
  int lock_fd = -1;            // holds the file's lock until the guard ends

  SingleInstanceGuard(std::filesystem::path file, int fd) : path(std::move(file)), lock_fd(fd) {}
  ~SingleInstanceGuard();
  SingleInstanceGuard(SingleInstanceGuard&& other) noexcept;
  SingleInstanceGuard& operator=(SingleInstanceGuard&&) = delete;
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
};

// XDG_RUNTIME_DIR when set, valid UTF-8 and not blank; else a directory of
// this user's own in TMPDIR or /tmp ("the-tarnwick-overlay-<uid>").
std::filesystem::path pid_file_directory();

// The pid files' directory, ready to hold them: the fallback directory is
// created and checked (0700, ours). The error says what is wrong with it.
std::expected<std::filesystem::path, std::string> prepare_pid_file_directory();

// Why a start was refused: no reason when another overlay runs (the start
// ends silently), else one sentence saying what is wrong.
struct InstanceRefused {
  std::optional<std::string> reason;
};

// Takes the pid file: creates the fallback directory (0700, ours) when
// needed, opens the file (0600, ours, a regular file), takes its lock without
// waiting on a holder that is not a running overlay, and writes our pid.
std::expected<SingleInstanceGuard, InstanceRefused> lock_single_instance();

// Nothing means: do not start. Another overlay running ends the start
// silently; any other reason is printed as one "[overlay]" line.
std::optional<SingleInstanceGuard> acquire_single_instance();

// Deletes the pid file; failures are ignored. The lock goes with the guard.
void release_single_instance(const SingleInstanceGuard& guard);
