#include "service/shared_state.hpp"

#include <atomic>
#include <thread>
#include <utility>

namespace {
// The hook and the number of callers between loading it and returning from
// it. Both sides use sequentially consistent order: a caller counts itself in
// before it loads the hook, and set_wake_hook replaces the hook before it
// looks at the count, so a caller that still got the old hook is counted.
std::atomic<void (*)()> wake_hook{nullptr};
std::atomic<int> wake_callers{0};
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
  // Built before the lock is taken; the old feed is released after it is dropped.
  FeedSnapshot incoming = std::make_shared<const Feed>(std::move(feed));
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
  wake_callers.fetch_add(1);
  if (auto hook = wake_hook.load()) hook();
  wake_callers.fetch_sub(1);
}

void set_wake_hook(void (*hook)()) {
  wake_hook.store(hook);
  // Callers still inside the old hook finish first; a wake takes microseconds.
  while (wake_callers.load() != 0) std::this_thread::yield();
}
