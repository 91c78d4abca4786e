#include "platform_linux/single_instance.hpp"

#include <system_error>

// Placeholder until the lock lands: always acquired, no file.
std::optional<SingleInstanceGuard> acquire_single_instance() { return SingleInstanceGuard{}; }

void release_single_instance(const SingleInstanceGuard& guard) {
  std::error_code ignored;
  if (!guard.path.empty()) std::filesystem::remove(guard.path, ignored);
}
