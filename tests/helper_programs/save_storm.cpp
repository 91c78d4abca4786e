// A test helper that saves one of the program's files over and over, for the
// crash tests that kill it at random moments.
//
//   save_storm settings | token        save two values in turn for ever; after
//                                      the first save, "saving\n" on stdout
//   save_storm settings-once | token-once
//                                      one save, reporting every file it
//                                      creates as "create <name> <mode>" on stderr
//
// The file creation calls are wrapped at link time (--wrap), so the report
// shows the mode a file had from its first byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "map/map_layers.hpp"
#include "service/credentials.hpp"
#include "helper_programs/save_storm_values.hpp"

namespace {

bool report_creations = false;

void report(const char* path, mode_t mode) {
  if (!report_creations) return;
  std::fprintf(stderr, "create %s %03o\n", std::filesystem::path(path).filename().c_str(),
               static_cast<unsigned>(mode & 07777));
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
int __real_mkstemp(char* pattern);
int __real_mkostemp(char* pattern, int flags);

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (flags & O_CREAT) report(path, mode);
  return __real_open(path, flags, mode);
}
int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (flags & O_CREAT) report(path, mode);
  return __real_open64(path, flags, mode);
}
int __wrap_openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (flags & O_CREAT) report(path, mode);
  return __real_openat(dir, path, flags, mode);
}
int __wrap_creat(const char* path, mode_t mode) {
  report(path, mode);
  return __real_creat(path, mode);
}
// mkstemp and mkostemp create with mode 0600.
int __wrap_mkstemp(char* pattern) {
  const int fd = __real_mkstemp(pattern);
  if (fd >= 0) report(pattern, 0600);
  return fd;
}
int __wrap_mkostemp(char* pattern, int flags) {
  const int fd = __real_mkostemp(pattern, flags);
  if (fd >= 0) report(pattern, 0600);
  return fd;
}
}

namespace {

bool save(std::string_view what, bool second) {
  if (what == "settings") {
    return save_map_layers(second ? storm_values::settings_b() : storm_values::settings_a()).has_value();
  }
  return save_stored_token(storm_values::feed_url, second ? storm_values::token_b : storm_values::token_a)
      .has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode == "settings-once" || mode == "token-once") {
    report_creations = true;
    return save(mode.substr(0, mode.find('-')), false) ? 0 : 1;
  }
  if (mode != "settings" && mode != "token") {
    std::fputs("usage: save_storm settings|token|settings-once|token-once\n", stderr);
    return 2;
  }
  for (bool second = false;; second = !second) {
    if (!save(mode, second)) {
      std::fputs("save failed\n", stderr);
      return 1;
    }
    static bool announced = false;
    if (!announced) {
      announced = true;
      (void)!::write(STDOUT_FILENO, "saving\n", 7);
    }
  }
}
