#pragma once
// A child process a test started, killed (SIGKILL) and reaped when the guard
// goes unless the test waited for it: a failed check leaves nothing running
// for the next test, and a child already reaped is never signalled (its pid
// may be another process's by then).
#include <chrono>

#include "support/run_binary.hpp"

struct ChildGuard {
  Running running;      // its pid, and start_binary's pipes (-1 for a child the test forked)
  bool reaped = true;   // nothing left to kill

  ChildGuard() = default;
  explicit ChildGuard(Running started) : running(started), reaped(started.pid <= 0) {}
  explicit ChildGuard(int pid) : ChildGuard(Running{.pid = pid}) {}
  ChildGuard(ChildGuard&& other) noexcept;
  ChildGuard& operator=(ChildGuard&& other) noexcept;
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() { kill_now(); }

  int pid() const { return running.pid; }
  // Waits for a child from start_binary to end by itself (wait_binary).
  RunResult wait(std::chrono::milliseconds timeout);
  // Kills it and reaps it, draining and closing its pipes; once only.
  void kill_now();
};
