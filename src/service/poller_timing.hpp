#pragma once
// The poller's pace and clock, in one place so tests can run the real loop fast.
#include <chrono>
#include <functional>
#include <stop_token>

struct PollerTiming {
  // Between feed polls and between link status polls.
  std::chrono::milliseconds poll_pause{2000};
  // After a failed link start.
  std::chrono::milliseconds link_retry_pause{5000};
  // For each whole request.
  std::chrono::milliseconds request_timeout{5000};
  // The monotonic clock that times a pairing code's lifetime.
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
};

// A plain sleep; with a stop token that can fire (tests), it ends early on a
// stop request and returns false.
bool pause_for(std::chrono::milliseconds duration, std::stop_token stop);
