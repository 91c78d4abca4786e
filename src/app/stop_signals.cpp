#include "app/stop_signals.hpp"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_stop(int) { signalled.store(true, std::memory_order_relaxed); }

}  // namespace

void install_stop_signals() {
  struct sigaction action{};
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  // A second signal takes the default action: a shut-down that hangs can still be ended.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // The terminal it was started from closed.
  ::sigaction(SIGHUP, &action, nullptr);
}

bool stop_signalled() { return signalled.load(std::memory_order_relaxed); }
