#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "app/steam_preload.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Sanitizer build only: shared libraries stay loaded until the leak check.
// Mesa's software driver (swrast_dri.so, unloaded when GLFW terminates) keeps
// memory referenced from its own globals; once it is unmapped LeakSanitizer
// sees those blocks as leaked and cannot even name the library.
extern "C" int dlclose(void*) { return 0; }
#endif

int main(int argc, char** argv) {
  restart_without_steam_overlay(argv);
  // Before any thread starts. A closed standard error must not end the
  // program at its next diagnostic line.
  std::signal(SIGPIPE, SIG_IGN);
  // The character type from the environment, set here rather than by the
  // toolkit's start-up while the poller already runs; never plain "C", which
  // the toolkit would set again. Numbers keep the "C" rules.
  if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(std::setlocale(LC_CTYPE, nullptr), "C") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = run_program(args);
  std::fflush(stdout);
  std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips LeakSanitizer's check at exit; the sanitizer build runs it here.
  __lsan_do_leak_check();
#endif
  // Detached background threads are not joined; end the process without
  // running destructors they may still depend on.
  std::_Exit(status);
}
