#pragma once
// The development service (tools/devservice) as a test meets it: the real
// program on a free port of 127.0.0.1, stopped when the object goes.
#include <chrono>
#include <string>
#include <vector>

#include <httplib.h>

#include "support/child_guard.hpp"
#include "support/run_binary.hpp"

// Where the default build puts the program, next to the overlay.
std::string devservice_program();

struct DevService {
  ChildGuard child;  // killed unless stopped
  std::string base;  // "http://127.0.0.1:PORT"
  std::string log;   // what it wrote on standard error so far, as read by saw()

  // Starts it with --port 0 and args; throws when it does not come up.
  explicit DevService(std::vector<std::string> args);

  // Whether its standard error holds part by now, reading what came since the
  // last call; with wait_until, it waits for what the service logs.
  bool saw(const std::string& part);

  // Ends the program the way Ctrl+C does and returns what it wrote (all of
  // standard error, what saw() read included).
  RunResult stop();

  httplib::Client client() const;
};
