/*
 * Paces a polling loop with a sleep that a stop request can cut short and a pause that lengthens
 * when the service is busy.
 */
#include "service/poller_timing.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

bool pause_for(std::chrono::milliseconds duration, std::stop_token stop) {
  if (!stop.stop_possible()) {
    std::this_thread::sleep_for(duration);
    return true;
  }
  std::mutex mutex;
  // Nothing notifies it and the predicate stays false, so only the timeout or a stop request ends
  // the wait.
  std::condition_variable_any never_notified;
  std::unique_lock lock(mutex);
  never_notified.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

double random_fraction() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

std::chrono::milliseconds pause_after_answer(std::chrono::milliseconds normal, long status,
                                             std::optional<std::chrono::seconds> retry_after,
                                             double jitter, std::chrono::milliseconds cap) {
  const bool busy = status == 429 || status >= 500;
  if (!busy) return normal;
  std::chrono::milliseconds base = normal;
  // The cap bounds Retry-After alone: with a normal pause of 2 s and a cap of 300 s, 600 s gives
  // 300 s and 1 s leaves 2 s.
  if (retry_after) base = std::max(base, std::min<std::chrono::milliseconds>(*retry_after, cap));
  // Added on top of the cap: a jitter of 0.5 turns 2000 ms into 2500 ms.
  const double spread = std::clamp(jitter, 0.0, 1.0) * 0.5;
  return base + std::chrono::milliseconds(
                    static_cast<std::chrono::milliseconds::rep>(static_cast<double>(base.count()) * spread));
}
