#pragma once
// The poller's pace and clock, in one place so tests can run the real loop fast.
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

// A random number in [0, 1) from a per-thread generator.
double random_fraction();

struct PollerTiming {
  // Between feed polls and between link status polls.
  std::chrono::milliseconds poll_pause{2000};
  // Between the starts of two link attempts, at the least. While attempts keep
  // ending before the user had a chance to approve, the time doubles (with
  // jitter) up to link_retry_cap.
  std::chrono::milliseconds link_retry_pause{5000};
  std::chrono::milliseconds link_retry_cap{std::chrono::minutes(5)};
  // The browser opens by itself at most once in this time.
  std::chrono::milliseconds browser_interval{std::chrono::minutes(10)};
  // For each whole request.
  std::chrono::milliseconds request_timeout{5000};
  // The monotonic clock that times a pairing code's lifetime.
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  // A random number in [0, 1) that spreads retries.
  std::function<double()> jitter = random_fraction;
};

// The pause before the next request after an answer: `normal` for most, but
// after 429 or 5xx the service's Retry-After (at most `cap`) when it asks for
// longer, and in both cases a random part of up to a half more (`jitter` in
// [0, 1)), so clients that failed together do not come back in step.
std::chrono::milliseconds pause_after_answer(std::chrono::milliseconds normal, long status,
                                             std::optional<std::chrono::seconds> retry_after,
                                             double jitter,
                                             std::chrono::milliseconds cap = std::chrono::minutes(5));

// A plain sleep; with a stop token that can fire (tests), it ends early on a
// stop request and returns false.
bool pause_for(std::chrono::milliseconds duration, std::stop_token stop);
