#include "platform_linux/single_instance.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/diagnostic.hpp"
#include "base/environment.hpp"
#include "base/read_file.hpp"
#include "base/utf8.hpp"
#include "platform_linux/pid_file.hpp"
#include "platform_linux/text_rules.hpp"

namespace {

constexpr const char* pid_file_name = "the-tarnwick-overlay.pid";

// How long a start keeps looking at a pid file whose lock another process
// holds, for that process to show itself as a running overlay.
constexpr std::chrono::seconds lock_patience{2};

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

std::optional<std::filesystem::path> runtime_directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && utf8_well_formed(runtime) && !trim_space(runtime).empty()) {
    return runtime;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path pid_file_directory() {
  if (auto runtime = runtime_directory()) return *runtime;
  // A shared temporary directory: a directory of our own in it, so no other
  // user can plant the pid file or hold its lock.
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return base / fmt::format("the-tarnwick-overlay-{}", ::geteuid());
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (lock_fd >= 0) ::close(lock_fd);
}

SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard&& other) noexcept
    : path(std::move(other.path)), lock_fd(std::exchange(other.lock_fd, -1)) {}

namespace {

using Refusal = std::unexpected<InstanceRefused>;

Refusal refuse(std::string reason) { return Refusal(InstanceRefused{std::move(reason)}); }

// Another overlay runs: refused without a reason. Built in place, as g++ 12
// at -O1 takes the move of a disengaged optional text for a read of
// uninitialised memory.
Refusal overlay_running() { return Refusal(std::in_place); }

// The fallback directory: created 0700, and refused unless it is a real
// directory of ours (a symbolic link planted in its place is not).
std::optional<Refusal> check_own_directory(const std::filesystem::path& directory) {
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(fmt::format("cannot create {}: {}", directory.string(),
                              std::system_category().message(errno)));
  }
  struct stat info{};
  if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return refuse(fmt::format("{} is not a directory", directory.string()));
  }
  if (info.st_uid != ::geteuid()) {
    return refuse(fmt::format("{} belongs to another user", directory.string()));
  }
  if ((info.st_mode & 0077) != 0 && ::chmod(directory.c_str(), 0700) != 0) {
    return refuse(fmt::format("{} is open to other users", directory.string()));
  }
  return std::nullopt;
}

// One try at the pid file; nothing when the file was deleted or replaced
// while its lock was awaited (the lock is then on a file nobody else sees).
std::optional<std::expected<SingleInstanceGuard, InstanceRefused>> try_pid_file(
    const std::filesystem::path& path) {
  auto file = open_pid_file(path);
  if (!file) return refuse(file.error());

  // Check and write under one exclusive lock, held for the whole run. The
  // lock is never waited on blindly: while another process holds it, the
  // file is read again until it names a running overlay (a start that won
  // the race writes its pid at once); a holder that never does is reported.
  const auto deadline = std::chrono::steady_clock::now() + lock_patience;
  while (::flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return refuse(fmt::format("cannot lock the pid file {}: {}", path.string(),
                                std::system_category().message(errno)));
    }
    if (const auto content = pid_file_text(*file); content && names_running_overlay(*content)) {
      return overlay_running();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return refuse(fmt::format("another process holds the lock on the pid file {}", path.string()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!still_named_by(*file, path)) return std::nullopt;

  if (const auto content = pid_file_text(*file); content && names_running_overlay(*content)) {
    return overlay_running();
  }
  if (auto written = write_own_pid(*file, path); !written) return refuse(written.error());
  return SingleInstanceGuard(path, file->release());
}

}  // namespace

std::expected<std::filesystem::path, std::string> prepare_pid_file_directory() {
  const std::filesystem::path directory = pid_file_directory();
  if (!runtime_directory()) {
    if (auto refused = check_own_directory(directory)) {
      return std::unexpected(refused->error().reason.value_or(""));
    }
  }
  return directory;
}

std::expected<SingleInstanceGuard, InstanceRefused> lock_single_instance() {
  const auto prepared = prepare_pid_file_directory();
  if (!prepared) return refuse(prepared.error());
  const std::filesystem::path& directory = *prepared;
  for (int i = 0; i < 3; ++i) {
    if (auto result = try_pid_file(directory / pid_file_name)) return std::move(*result);
  }
  return refuse("the pid file keeps being replaced");
}

std::optional<SingleInstanceGuard> acquire_single_instance() {
  auto guard = lock_single_instance();
  if (guard) return std::move(*guard);
  if (guard.error().reason) {
    print_diagnostic(fmt::format("[overlay] not starting: {}\n", *guard.error().reason));
  }
  return std::nullopt;
}

void release_single_instance(const SingleInstanceGuard& guard) {
  std::error_code ignored;
  if (!guard.path.empty()) std::filesystem::remove(guard.path, ignored);
}
