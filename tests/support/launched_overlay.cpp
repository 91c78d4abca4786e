/*
 * Starts the program with folders of its own and gathers its standard error in err, which said()
 * fills and end() puts before the rest. Both constructors pass their environment through
 * with_folders(), which reads the two temporary folders, so those must exist before the process
 * starts.
 */
#include "support/launched_overlay.hpp"

#include <signal.h>

#include <iterator>
#include <utility>

#include "support/test_windows.hpp"
#include "support/waiting.hpp"

namespace {

ProgramEnv with_folders(ProgramEnv env, const LaunchedOverlay& overlay) {
  // try_emplace leaves an existing entry alone, so the caller's value wins, a nullopt included.
  for (auto& [name, value] : overlay.folders()) env.try_emplace(name, std::move(value));
  return env;
}

}  // namespace

LaunchedOverlay::LaunchedOverlay(std::vector<std::string> args, ProgramEnv env) {
  process = ChildGuard(start_binary({.args = std::move(args), .env = with_folders(std::move(env), *this)}));
}

LaunchedOverlay::LaunchedOverlay(std::vector<std::string> command, ProgramEnv env, std::vector<std::string> args) {
  RunOptions options{.env = with_folders(std::move(env), *this), .program = command.front()};
  // The command must not be empty. For {"/usr/bin/setpriv", "--clear-groups", "--"} the arguments
  // become --clear-groups, --, the overlay's path, then args.
  options.args.assign(std::next(command.begin()), command.end());
  options.args.emplace_back(OVERLAY_BINARY);
  options.args.insert(options.args.end(), args.begin(), args.end());
  process = ChildGuard(start_binary(options));
}

LaunchedOverlay::~LaunchedOverlay() {
  // After reaping, the pid may belong to another process, so its children are looked up only
  // before that.
  if (!process.reaped) {
    for (const int child : children_of_process(process.pid())) ::kill(child, SIGKILL);
  }
}

ProgramEnv LaunchedOverlay::folders() const {
  return {{"XDG_RUNTIME_DIR", runtime.path.string()},
          {"APPDATA", data.path.string()},
          {"OVERLAY_GAME_MATCH", std::nullopt}};
}

bool LaunchedOverlay::said(std::string_view text) {
  read_available(process.running.err_fd, err);
  return err.find(text) != std::string::npos;
}

std::optional<int> LaunchedOverlay::only_child() const {
  const std::vector<int> children = children_of_process(process.pid());
  if (children.size() != 1) return std::nullopt;
  return children.front();
}

RunResult LaunchedOverlay::end(std::chrono::milliseconds timeout) {
  // The empty text always matches; the call is made to drain the pipe into err first.
  said("");
  RunResult r = process.wait(timeout);
  r.err = err + r.err;
  return r;
}

std::optional<xcb_window_t> LaunchedOverlay::find_window(const X11& x11, xcb_connection_t* c,
                                                         std::chrono::milliseconds timeout) {
  std::optional<xcb_window_t> window;
  wait_until([&] { return (window = find_overlay_window(x11, c, process.pid())).has_value(); }, timeout);
  return window;
}
