/*
 * Starts a program with its output on two pipes and collects what it writes and how it ends.
 * start_binary() hands the pid and both read ends to the caller, who may take early output with
 * read_available() or look up children while it runs. wait_binary() then reads the rest, closes
 * the read ends and reaps the process, so it is called once for each start; run_binary() does both
 * steps in a row.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

std::vector<std::string> build_env(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  if (options.clean_env) {
    // The sanitizer options travel along, so a sanitized binary reports the
    // same way (and with the same suppressions) as the test that runs it.
    for (const char* keep : {"PATH", "HOME", "DISPLAY", "LANG", "ASAN_OPTIONS", "LSAN_OPTIONS",
                             "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* v = getenv(keep)) vars[keep] = v;
    }
  } else {
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  // Applied last, so these entries win over either starting environment, the kept names of a clean
  // one included.
  for (const auto& [name, value] : options.env) {
    if (value) vars[name] = *value;
    else vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

Running start_binary(const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe ends out of other programs started meanwhile, which would
  // otherwise delay end of file. The copies dup2 makes on 1 and 2 lack the flag and survive
  // execve.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> args{options.argv0.empty() ? options.program : options.argv0};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = build_env(options);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The argument and environment arrays are complete before the fork, so the child only makes
  // system calls, which is what a fork from a threaded process allows.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent drops its write ends, or its reads would never meet end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  return Running{pid, out_pipe[0], err_pipe[0]};
}

// Waits for end of file on both pipes rather than for the exit itself, so a grandchild that holds
// either pipe open keeps this waiting up to the timeout.
RunResult wait_binary(Running& running, std::chrono::milliseconds timeout) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{running.out_fd, POLLIN, 0}, {running.err_fd, POLLIN, 0}};
  int open_fds = 2;
  char buffer[4096];
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(running.pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the closed pipe drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(running.pid, &status, 0);
  // An end by signal, the timeout's SIGKILL included, gives -1; a program that could not be
  // executed gives 127.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void set_preload(std::map<std::string, std::optional<std::string>>& env, const std::string& libraries) {
  env["LD_PRELOAD"] = libraries;
  if (const char* asan = std::getenv("ASAN_OPTIONS")) {
    // Keeps the caller's options: detect_leaks=1 becomes detect_leaks=1:verify_asan_link_order=0.
    env["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
  }
}

// The descriptor stays non-blocking afterwards. An empty pipe and end of file both just end the
// loop, so the caller cannot tell them apart.
void read_available(int fd, std::string& into) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
}

// For a process that is gone the file does not open and the list is empty.
std::vector<int> children_of_process(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> pids;
  for (int child = 0; file >> child;) pids.push_back(child);
  return pids;
}

RunResult run_binary(const RunOptions& options) {
  Running running = start_binary(options);
  return wait_binary(running, options.timeout);
}
