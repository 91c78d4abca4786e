#pragma once
// The real program started as a player starts it, with a private runtime
// folder (its pid file and command socket) and data folder of its own, so
// nothing of the caller's or of another test's is touched, and without the
// test environment's game match; what it says on standard error is
// collected. When the test ends, what it started (a watcher's overlay) is
// killed first, as it holds the same standard error open, then it.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "support/child_guard.hpp"
#include "support/temp_dir.hpp"

struct X11;

using ProgramEnv = std::map<std::string, std::optional<std::string>>;

struct LaunchedOverlay {
  TempDir runtime;
  TempDir data;
  ChildGuard process;
  std::string err;

  // env: variables set or unset besides the folders; a folder given there wins.
  explicit LaunchedOverlay(std::vector<std::string> args, ProgramEnv env = {});
  // Started through a command that becomes the program (prlimit, setpriv):
  // the command, then the program, then args.
  LaunchedOverlay(std::vector<std::string> command, ProgramEnv env, std::vector<std::string> args);
  ~LaunchedOverlay();
  LaunchedOverlay(const LaunchedOverlay&) = delete;
  LaunchedOverlay& operator=(const LaunchedOverlay&) = delete;

  // The private folders' variables, for a command sent to this program.
  ProgramEnv folders() const;
  // Whether it has said text so far (the overlays a watcher starts write to the same place).
  bool said(std::string_view text);
  // The one process it runs (a watcher's overlay); nothing unless exactly one.
  std::optional<int> only_child() const;
  // Waits for its end; err holds everything it said.
  RunResult end(std::chrono::milliseconds timeout);
  // Its viewable window on c's display, waited for up to timeout.
  std::optional<xcb_window_t> find_window(const X11& x11, xcb_connection_t* c, std::chrono::milliseconds timeout);
};
