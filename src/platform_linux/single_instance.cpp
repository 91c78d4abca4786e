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
#include "base/runtime_dir.hpp"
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

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() {
  if (lock_fd < 0) return;
  // Removed while the lock is still held, so no start can take the file in between.
  release_single_instance(*this);
  ::close(lock_fd);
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

  // Every overlay holds this lock for its whole run, so with the lock ours no
  // overlay runs: a pid left in the file may name any process by now (a
  // watcher or a --toggle of this program among them) and says nothing.
  if (auto written = write_own_pid(*file, path); !written) return refuse(written.error());
  return SingleInstanceGuard(path, file->release());
}

}  // namespace

std::expected<SingleInstanceGuard, InstanceRefused> lock_single_instance() {
  const auto prepared = prepare_runtime_folder();
  if (!prepared) return refuse(prepared.error());
  const std::filesystem::path& directory = *prepared;
  for (int i = 0; i < 3; ++i) {
    if (auto result = try_pid_file(directory / pid_file_name)) return std::move(*result);
  }
  return refuse("the pid file keeps being replaced");
}

std::expected<SingleInstanceGuard, NotStarting> acquire_single_instance() {
  auto guard = lock_single_instance();
  if (guard) return std::move(*guard);
  if (!guard.error().reason) return std::unexpected(NotStarting{.another_runs = true});
  print_diagnostic(fmt::format("[overlay] not starting: {}\n", *guard.error().reason));
  return std::unexpected(NotStarting{});
}

std::optional<int> running_overlay_pid() {
  const auto folder = runtime_folder();
  if (!folder) return std::nullopt;
  const auto text = read_regular_file(*folder / pid_file_name, 64);
  if (!text || !names_running_overlay(*text)) return std::nullopt;
  const auto pid = parse_pid_text(*text);
  if (!pid || *pid == 0 || *pid > 0x7fffffffu) return std::nullopt;
  return static_cast<int>(*pid);
}

void release_single_instance(SingleInstanceGuard& guard) {
  std::error_code ignored;
  if (!guard.path.empty()) std::filesystem::remove(guard.path, ignored);
  guard.path.clear();  // once: a later start may have made a new file there
}
