#pragma once
// Runs the real overlay binary (or any program) and collects what it did.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;          // exit status, or -1 when killed by a signal / timed out
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args;               // without the program name
  std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
  bool clean_env = false;  // start from an environment holding only PATH, HOME, DISPLAY
  std::chrono::milliseconds timeout{20000};
  std::string program = OVERLAY_BINARY;
  std::string argv0;  // empty: the program path
};

RunResult run_binary(const RunOptions& options);

// Sets LD_PRELOAD to the given list; under the sanitizer build, also tells its
// runtime not to insist on coming first in that list.
void set_preload(std::map<std::string, std::optional<std::string>>& env, const std::string& libraries);

// Starts the program in the background; the caller waits with wait_binary.
struct Running {
  int pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};
Running start_binary(const RunOptions& options);
RunResult wait_binary(Running& running, std::chrono::milliseconds timeout);

// Appends to into what the pipe holds now, without waiting for more.
void read_available(int fd, std::string& into);

// The process's children, as /proc lists them for its main thread.
std::vector<int> children_of_process(int pid);
