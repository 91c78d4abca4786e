#pragma once
// The overlay as a child process of the watcher: started from the running
// executable's own file, waited for through a pid file descriptor so that
// its end wakes the same poll as the display and the signals.
#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

struct OverlayProcess {
  pid_t pid = -1;
  int pidfd = -1;  // readable once the process has ended
  OverlayProcess() = default;
  OverlayProcess(OverlayProcess&& other) noexcept;
  OverlayProcess& operator=(OverlayProcess&& other) noexcept;
  ~OverlayProcess();  // closes the descriptor; never waits
};

// Starts program with args in a process of its own: no descriptor above 2,
// every signal unblocked, and SIGTERM sent to it if the watcher dies first.
std::expected<OverlayProcess, std::string> spawn_overlay(const std::string& program,
                                                         const std::vector<std::string>& args);

struct ProcessEnd {
  bool signalled = false;
  int code = 0;  // the exit status, or the signal number
};
// Collects the process's end once its descriptor is readable; nothing while it runs.
std::optional<ProcessEnd> reap_overlay(OverlayProcess& process);

// "status 1" or "signal 9 (Killed)".
std::string describe_end(const ProcessEnd& end);
