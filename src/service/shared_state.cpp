#include "service/shared_state.hpp"

#include <utility>

SharedHandle make_shared_state() { return std::make_shared<SharedCell>(); }

// The replaced values are swapped out and released after the lock is dropped.
void set_connection(SharedCell& cell, ConnectionState connection) {
  {
    std::lock_guard lock(cell.mutex);
    std::swap(cell.state.connection, connection);
  }
  call_wake(cell.wake);  // the old value is released here, outside the lock
}

void publish_feed(SharedCell& cell, Feed feed, ConnectionState connection) {
  // Built before the lock is taken; the old feed is released after it is dropped.
  FeedSnapshot incoming = std::make_shared<const Feed>(std::move(feed));
  {
    std::lock_guard lock(cell.mutex);
    std::swap(cell.state.feed, incoming);
    std::swap(cell.state.connection, connection);
  }
  call_wake(cell.wake);
}

SharedState snapshot(SharedCell& cell) {
  std::lock_guard lock(cell.mutex);
  return cell.state;
}
