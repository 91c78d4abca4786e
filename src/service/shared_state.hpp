#pragma once
// The one piece of state the poller writes and the frame copies. One mutex,
// held only to move a value in or to copy both fields out.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "base/wake.hpp"
#include "service/connection_state.hpp"
#include "service/feed.hpp"

// The latest feed, shared and never changed once published: the frame takes
// it with a pointer copy, and a new feed replaces the pointer.
using FeedSnapshot = std::shared_ptr<const Feed>;

struct SharedState {
  FeedSnapshot feed;
  ConnectionState connection = Connecting{};
};

struct SharedCell {
  std::mutex mutex;
  SharedState state;
  // Called after every write, so the GUI loop runs a frame soon; the loop
  // installs it while its window exists (a no-op before and after).
  WakeSlot wake;
  // Set by the window shell once the overlay's window has shown: a run whose
  // window never appears (no GLX, a game window gone at once) opens no browser.
  std::atomic<bool> window_shown{false};
};

using SharedHandle = std::shared_ptr<SharedCell>;

// No feed, Connecting.
SharedHandle make_shared_state();

// Replaces the connection state; never touches the feed.
void set_connection(SharedCell& cell, ConnectionState connection);

// Replaces feed and connection together, so a frame never pairs a new feed
// with an older state.
void publish_feed(SharedCell& cell, Feed feed, ConnectionState connection);

// Both fields under one lock: the feed by its pointer, no deep copy.
SharedState snapshot(SharedCell& cell);
