#include "platform_linux/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/environment.hpp"
#include "base/read_file.hpp"
#include "base/utf8.hpp"
#include "platform_linux/text_rules.hpp"

namespace {

constexpr const char* pid_file_name = "the-tarnwick-overlay.pid";

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);  // also releases the flock
  }
};

std::optional<std::string> read_all(int fd) {
  std::string content;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > 4096) return std::nullopt;  // no pid file is this long
  }
}

// Whether the pid file's text names another running overlay.
bool names_running_overlay(const std::string& content) {
  if (!utf8_well_formed(content)) return false;
  const std::optional<std::uint32_t> pid = parse_pid_text(content);
  if (!pid) return false;
  // Our own id left by a crashed earlier run cannot be another instance.
  if (*pid == static_cast<std::uint32_t>(::getpid())) return false;
  const auto comm = read_file(fmt::format("/proc/{}/comm", *pid));
  if (!comm) return false;
  const auto name = own_executable_name();
  if (!name) return false;
  return trim_space(*comm) == expected_comm(*name);
}

}  // namespace

std::filesystem::path pid_file_directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && utf8_well_formed(runtime) && !trim_space(runtime).empty()) {
    return runtime;
  }
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

std::optional<SingleInstanceGuard> acquire_single_instance() {
  const std::filesystem::path path = pid_file_directory() / pid_file_name;
  // O_NOFOLLOW: in a shared temporary directory another user could plant a
  // symbolic link to make us overwrite a file of theirs choosing.
  // O_NONBLOCK: a planted FIFO must not hang the start.
  Fd file{::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644)};
  if (file.fd < 0) return std::nullopt;
  struct stat info{};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Check and write under one exclusive lock: two simultaneous starts never both run.
  if (::flock(file.fd, LOCK_EX) != 0) return std::nullopt;

  if (const auto content = read_all(file.fd); content && names_running_overlay(*content)) {
    return std::nullopt;
  }
  const std::string pid = std::to_string(::getpid());
  if (::ftruncate(file.fd, 0) != 0) return std::nullopt;
  if (::pwrite(file.fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    return std::nullopt;
  }
  return SingleInstanceGuard{path};
}

void release_single_instance(const SingleInstanceGuard& guard) {
  std::error_code ignored;
  if (!guard.path.empty()) std::filesystem::remove(guard.path, ignored);
}
