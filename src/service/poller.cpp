#include "service/poller.hpp"

#include <system_error>
#include <thread>

// Placeholder until the service client lands: the thread ends at once and the
// state stays Connecting.
std::expected<void, std::string> spawn_poller(SharedHandle shared, bool) {
  try {
    std::thread([shared = std::move(shared)] {}).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}
