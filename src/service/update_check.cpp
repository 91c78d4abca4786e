#include "service/update_check.hpp"

#include <system_error>
#include <thread>

// Placeholder until the update check lands.
std::expected<void, std::string> spawn_update_check() {
  try {
    std::thread([] {}).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}
