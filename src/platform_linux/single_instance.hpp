#pragma once
// One overlay per user: a pid file in the runtime directory.
#include <filesystem>
#include <optional>

struct SingleInstanceGuard {
  std::filesystem::path path;  // the pid file this process wrote
};

// XDG_RUNTIME_DIR when set, valid UTF-8 and not blank; else TMPDIR or /tmp.
std::filesystem::path pid_file_directory();

// Nothing means: another overlay runs (or the pid file cannot be written); do not start.
std::optional<SingleInstanceGuard> acquire_single_instance();

// Deletes the pid file; failures are ignored.
void release_single_instance(const SingleInstanceGuard& guard);
