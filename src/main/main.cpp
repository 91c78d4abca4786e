#include <cstdio>
#include <string>
#include <vector>

#include "main/startup.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = run_program(args);
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached background threads are not joined; end the process without
  // running destructors they may still depend on.
  std::_Exit(status);
}
