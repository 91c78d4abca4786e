/*
 * Hands a child process from guard to guard and ends it by waiting or by SIGKILL; the reaped flag,
 * set before either wait begins, keeps kill_now from acting on that child again.
 */
#include "support/child_guard.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <utility>

// Marks the source as reaped, so its destructor leaves the child to the new owner.
ChildGuard::ChildGuard(ChildGuard&& other) noexcept
    : running(other.running), reaped(std::exchange(other.reaped, true)) {}

ChildGuard& ChildGuard::operator=(ChildGuard&& other) noexcept {
  if (this != &other) {
    // The child held so far must go first, or its pid would be lost.
    kill_now();
    running = other.running;
    reaped = std::exchange(other.reaped, true);
  }
  return *this;
}

RunResult ChildGuard::wait(std::chrono::milliseconds timeout) {
  reaped = true;
  return wait_binary(running, timeout);
}

void ChildGuard::kill_now() {
  if (reaped) return;
  reaped = true;
  ::kill(running.pid, SIGKILL);
  if (running.out_fd >= 0 || running.err_fd >= 0) {
    wait_binary(running, std::chrono::seconds(10));
  } else {
    ::waitpid(running.pid, nullptr, 0);
  }
}
