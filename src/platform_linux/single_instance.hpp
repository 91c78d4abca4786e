#pragma once
// One overlay per user: a pid file in the runtime directory.
#include <filesystem>
#include <optional>

struct SingleInstanceGuard {
  std::filesystem::path path;  // the pid file this process wrote
};

// Nothing means: another overlay runs (or the pid file cannot be written); do not start.
std::optional<SingleInstanceGuard> acquire_single_instance();

// Deletes the pid file; failures are ignored.
void release_single_instance(const SingleInstanceGuard& guard);
