#include <cstdio>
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
