#include "service/shared_state.hpp"

#include <atomic>
#include <utility>

namespace {
std::atomic<void (*)()> wake_hook{nullptr};
}

SharedHandle make_shared_state() { return std::make_shared<SharedCell>(); }

// The replaced values are swapped out and released after the lock is dropped.
void set_connection(SharedCell& cell, ConnectionState connection) {
  {
    std::lock_guard lock(cell.mutex);
    std::swap(cell.state.connection, connection);
  }
  request_wake();  // the old value is released here, outside the lock
}

void publish_feed(SharedCell& cell, Feed feed, ConnectionState connection) {
  std::optional<Feed> incoming(std::move(feed));
  {
    std::lock_guard lock(cell.mutex);
    std::swap(cell.state.feed, incoming);
    std::swap(cell.state.connection, connection);
  }
  request_wake();
}

SharedState snapshot(SharedCell& cell) {
  std::lock_guard lock(cell.mutex);
  return cell.state;
}

void request_wake() {
  if (auto hook = wake_hook.load(std::memory_order_acquire)) hook();
}

void set_wake_hook(void (*hook)()) { wake_hook.store(hook, std::memory_order_release); }
