/*
 * Starts the development service as a child process, learns its address from its first output line
 * and gives tests its log, a client and a way to stop it. The constructor throws if the program is
 * absent, stays silent or prints another line, so a finished object has a usable base address.
 */
#include "support/dev_service.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Reads stdout byte by byte up to the first line break, so nothing after it is taken.
std::string first_line(int fd, std::chrono::milliseconds timeout) {
  // One deadline covers the whole line, so bytes that trickle in cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // The remaining time is tested first because poll waits without limit when given a negative
    // time-out.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error("no first line from the development service");
    }
    char c = 0;
    if (read(fd, &c, 1) != 1) throw std::runtime_error("development service ended: " + line);
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

std::string devservice_program() {
  return (std::filesystem::path(OVERLAY_BINARY).parent_path() / "tools" / "devservice" /
          "tarnwick-devservice")
      .string();
}

DevService::DevService(std::vector<std::string> args) {
  RunOptions options;
  options.program = devservice_program();
  if (!std::filesystem::exists(options.program)) {
    throw std::runtime_error(options.program + " is missing; the default build makes it");
  }
  // Port 0 lets the system choose a free port, which the first line then reports.
  options.args = {"--port", "0"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  // The guard owns the child before the checks below, so a throw from them still kills and reaps
  // it.
  child = ChildGuard(start_binary(options));
  const std::string line = first_line(child.running.out_fd, 20s);
  const std::string prefix = "listening on ";
  if (!line.starts_with(prefix + "http://127.0.0.1:")) {
    throw std::runtime_error("unexpected first line: " + line);
  }
  base = line.substr(prefix.size());
}

bool DevService::saw(const std::string& part) {
  read_available(child.running.err_fd, log);
  return log.find(part) != std::string::npos;
}

RunResult DevService::stop() {
  kill(child.pid(), SIGTERM);
  RunResult result = child.wait(20s);
  // Text that saw() already took from the pipe is no longer there for wait(), so it is put back in
  // front.
  result.err = log + result.err;
  return result;
}

httplib::Client DevService::client() const {
  httplib::Client c(base);
  c.set_connection_timeout(5s);
  c.set_read_timeout(10s);
  return c;
}
