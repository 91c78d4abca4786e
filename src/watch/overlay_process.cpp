/*
 * Starts the overlay as a child process, polls for its end and puts that end into words.
 * spawn_overlay returns an OverlayProcess holding the pid and a pidfd; reap_overlay collects the
 * exit status without blocking and empties the object. The object owns only the descriptor:
 * destroying it neither stops the child nor waits for it.
 */
#include "watch/overlay_process.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "watch/watch_rules.hpp"

extern char** environ;

OverlayProcess::OverlayProcess(OverlayProcess&& other) noexcept
    : pid(std::exchange(other.pid, -1)), pidfd(std::exchange(other.pidfd, -1)) {}

OverlayProcess& OverlayProcess::operator=(OverlayProcess&& other) noexcept {
  if (this != &other) {
    if (pidfd >= 0) ::close(pidfd);
    pid = std::exchange(other.pid, -1);
    pidfd = std::exchange(other.pidfd, -1);
  }
  return *this;
}

OverlayProcess::~OverlayProcess() {
  if (pidfd >= 0) ::close(pidfd);
}

// A failed execve is not reported here: the child exits with 127, which reap_overlay returns later
// as its code.
std::expected<OverlayProcess, std::string> spawn_overlay(const std::string& program,
                                                         const std::vector<std::string>& args) {
  // Everything the child needs is prepared before the fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(std::filesystem::path(program).filename().string());
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken once `strings` is complete, since a reallocation could move the characters
  // of short strings.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // Our environment, with the mark that the watcher started it.
  const std::string mark = fmt::format("{}=1", watcher_child_variable);
  // Keeping the "=" means a longer variable name that merely starts with this one is not dropped.
  const std::string_view named = std::string_view(mark).substr(0, mark.size() - 1);  // "NAME="
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(named)) envp.push_back(*entry);
  }
  envp.push_back(const_cast<char*>(mark.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(fmt::format("cannot start the overlay: {}", std::strerror(errno)));
  if (pid == 0) {
    // The overlay must not outlive a watcher that was killed: SIGTERM is its
    // normal shut-down.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid reveals that.
    if (::getppid() != parent) ::_exit(127);
    // A blocked signal mask survives execve, so an inherited one could hold back the SIGTERM
    // requested above.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close_range(3, UINT_MAX, 0);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  OverlayProcess process;
  process.pid = pid;
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
  process.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process.pidfd < 0) {
    // Saved first, because kill and waitpid may overwrite errno.
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(fmt::format("cannot watch the overlay: {}", std::strerror(error)));
  }
  return process;
}

std::optional<ProcessEnd> reap_overlay(OverlayProcess& process) {
  int status = 0;
  const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
  if (done != process.pid) return std::nullopt;
  // The move assignment closes the pidfd; a reaped pid must not be kept, as the kernel may reuse
  // the number.
  process = OverlayProcess{};
  if (WIFSIGNALED(status)) return ProcessEnd{.signalled = true, .code = WTERMSIG(status)};
  return ProcessEnd{.signalled = false, .code = WEXITSTATUS(status)};
}

std::string describe_end(const ProcessEnd& end) {
  if (!end.signalled) return fmt::format("status {}", end.code);
  const char* name = ::sigdescr_np(end.code);
  // sigdescr_np returns null for a number it does not know; SIGTERM gives "signal 15
  // (Terminated)".
  return name != nullptr ? fmt::format("signal {} ({})", end.code, name)
                         : fmt::format("signal {}", end.code);
}
